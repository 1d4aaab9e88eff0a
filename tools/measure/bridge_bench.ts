// Bridge round trips measured from inside the page, bundled and injected by bridge.mjs (the shipped page
// holds none of it): N calls of system.System.GetVersion, K at a time, through the page's own transport.
// The same code runs in both front doors, so their figures compare like for like.
import { call } from "../../frontend/src/lib/bridge/transport";

const METHOD = "system.System.GetVersion";
const WARM_UP = 50;

export interface BenchResult {
  calls: number;
  inflight: number;
  totalMs: number;
  perSecond: number;
  meanMs: number;
  medianMs: number;
  p95Ms: number;
  maxMs: number;
  /** performance.now() is coarsened by the engines, so single latencies are only this fine. */
  clockStepMs: number;
  userAgent: string;
  error?: string;
}

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function clockStep(): number {
  let step = Infinity;
  for (let i = 0; i < 1000; i++) {
    const a = performance.now();
    let b = performance.now();
    while (b === a) b = performance.now();
    step = Math.min(step, b - a);
  }
  return step;
}

export async function runBench(calls: number, inflight: number): Promise<BenchResult> {
  for (let i = 0; i < WARM_UP; i++) await call(METHOD, []);
  const latencies: number[] = [];
  let next = 0;
  const worker = async () => {
    while (next < calls) {
      next++;
      const t0 = performance.now();
      await call(METHOD, []);
      latencies.push(performance.now() - t0);
    }
  };
  const started = performance.now();
  await Promise.all(Array.from({ length: inflight }, worker));
  const totalMs = performance.now() - started;
  latencies.sort((a, b) => a - b);
  return {
    calls,
    inflight,
    totalMs,
    perSecond: (calls / totalMs) * 1000,
    meanMs: latencies.reduce((s, v) => s + v, 0) / latencies.length,
    medianMs: quantile(latencies, 0.5),
    p95Ms: quantile(latencies, 0.95),
    maxMs: latencies[latencies.length - 1],
    clockStepMs: clockStep(),
    userAgent: navigator.userAgent,
  };
}

/** Runs the measurement and writes its figures, or what stopped it, as JSON to `out` through the backend. */
export async function runToFile(calls: number, inflight: number, out: string): Promise<void> {
  let result: BenchResult | { error: string };
  try {
    result = await runBench(calls, inflight);
  } catch (e) {
    result = { error: e instanceof Error ? e.message : String(e) };
  }
  await call("system.System.WriteFile", [out, JSON.stringify(result)]);
}
