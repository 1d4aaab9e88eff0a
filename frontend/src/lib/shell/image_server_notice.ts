// The image server could not start this run (its fixed port is another program's, or another Penvara's).
// Pasted images still show in this program's own preview, which reads them through its own origin; only
// other programs that follow the documents' localhost links miss them. The user is told once, at start.
import { ImageServerProblem } from '../bindings/filemanager';
import { IMAGE_SERVER } from '../bindings/images';
import { showToast } from '../stores/toasts';

/** What the user is told about the backend's problem text; "" when there is none. */
export function imageServerNotice(problem: string): string {
  if (!problem) return '';
  if (problem.includes(' is busy: ')) {
    return (
      `图片服务地址 ${IMAGE_SERVER} 的端口已被其他程序或另一个 Penvara 占用。粘贴的图片在本程序的预览中照常显示，` +
      '但在此期间其他程序无法通过图片链接看到它们。'
    );
  }
  return `图片服务未能启动: ${problem}`;
}

export async function warnIfImagesUnserved(): Promise<void> {
  try {
    const notice = imageServerNotice(await ImageServerProblem());
    if (notice) showToast(notice, 'warning', 10000);
  } catch {
    // the question itself failed: the log has the reason, the user loses nothing they can act on
  }
}
