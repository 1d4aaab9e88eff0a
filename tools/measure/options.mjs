// The measure scripts' command line: `--json`, and `--NAME N` for each numeric default given.
export function parseOptions(defaults, argv = process.argv.slice(2)) {
  const options = { ...defaults, json: false };
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i].replace(/^--/, "");
    if (name === "json") options.json = true;
    else if (name in defaults) options[name] = Number(argv[++i]);
    else {
      console.error(`unknown option ${argv[i]}`);
      process.exit(2);
    }
  }
  return options;
}
