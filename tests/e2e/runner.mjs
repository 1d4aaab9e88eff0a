// The test runner's functions with a time limit on every test and hook. Node 18's runner has no
// command-line default (--test-timeout came later), so a hang would otherwise hold the whole run until
// run.sh's overall bound ends it with no word on which test hung. An explicit timeout option wins.
import * as runner from "node:test";

export const TEST_TIMEOUT_MS = 90_000;

const limited = (options) => ({ timeout: TEST_TIMEOUT_MS, ...options });

export function test(name, options, fn) {
  if (typeof options === "function") [options, fn] = [{}, options];
  return runner.test(name, limited(options), fn);
}

export const before = (fn, options) => runner.before(fn, limited(options));
export const after = (fn, options) => runner.after(fn, limited(options));
export const beforeEach = (fn, options) => runner.beforeEach(fn, limited(options));
export const afterEach = (fn, options) => runner.afterEach(fn, limited(options));
export const { describe } = runner;
