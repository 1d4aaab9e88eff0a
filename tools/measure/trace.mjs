// Reading Chromium performance traces of the page: the main thread's tasks and rendering steps.

// Top-level rendering steps of a frame; the rest of a task's time is script and the engine's own work.
const RENDERING = new Set(["UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize", "Commit"]);

/** Main-thread tasks, rendering steps and idle callbacks of the page's renderer and the key times. */
export function parseTrace(buffer) {
  const events = JSON.parse(buffer.toString("utf8")).traceEvents;
  const mainThreads = new Set(
    events.filter((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`),
  );
  const keyTimes = events
    .filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown")
    .map((e) => e.ts)
    .sort((a, b) => a - b);
  const keyPid = events.find((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown")?.pid;
  const onMain = (e) => e.ph === "X" && e.pid === keyPid && mainThreads.has(`${e.pid}:${e.tid}`);
  return {
    keyTimes,
    tasks: events.filter((e) => e.name === "RunTask" && onMain(e)),
    rendering: events.filter((e) => RENDERING.has(e.name) && onMain(e)),
    idle: events.filter((e) => e.name === "FireIdleCallback" && e.ph === "X" && e.pid === keyPid),
  };
}

// Thread (CPU) time of the tasks that start in the window: on a busy machine wall time also counts the
// time the page's thread waited for a processor.
export const busyUs = (tasks, from, to) =>
  tasks.filter((t) => t.ts >= from && t.ts < to).reduce((sum, t) => sum + (t.tdur ?? t.dur), 0);
