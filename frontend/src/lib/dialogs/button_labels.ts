// The backend names its message buttons in English ("Yes"/"No") and compares the answer with those names;
// the user sees them in Chinese. The answer stays the backend's name.
const labels: Record<string, string> = { Yes: '是', No: '否', OK: '确定', Cancel: '取消' };

export function buttonLabel(answer: string): string {
  return labels[answer] ?? answer;
}
