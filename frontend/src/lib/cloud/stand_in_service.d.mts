export interface StandIn {
  replies: Record<string, { status: number; body: string }>;
  asked: string[];
  address: string;
  close(): Promise<void>;
}
export function startStandIn(): Promise<StandIn>;
