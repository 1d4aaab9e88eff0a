export interface StandInReply {
  status: number;
  body: string;
}
export interface StandIn {
  replies: Record<string, StandInReply | StandInReply[]>;
  asked: string[];
  received: { line: string; secret: string | null; body: string }[];
  address: string;
  close(): Promise<void>;
}
export function startStandIn(): Promise<StandIn>;
