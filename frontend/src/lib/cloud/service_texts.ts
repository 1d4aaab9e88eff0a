// The notes service answers in English; the user reads Chinese. Known refusals are put into Chinese here,
// unknown ones are shown as the service wrote them.

const exact: Record<string, string> = {
  'not logged in': '未登录或登录已过期，请重新登录',
  'picture code is wrong or has expired': '验证码错误或已过期',
  'wrong user name or password': '用户名或密码错误',
  'username, password, captcha_token and captcha_code are required': '请填写完整信息',
  'malformed JSON': '请求格式错误',
  'request body must be a JSON object': '请求格式错误',
  'origin not allowed': '云笔记服务拒绝了本页面的来源',
  'requests that change data must be sent as application/json': '请求格式错误',
  'request too large': '内容过大，云笔记服务拒收',
  'note not found': '笔记不存在，可能已被删除',
  'parent folder not found': '目标文件夹不存在',
  'parent is not a folder': '目标不是文件夹',
  'parent_id must be a folder id or null': '目标不是文件夹',
  'cannot move a folder into itself or one of its subfolders': '不能把文件夹移到它自己或它的子文件夹中',
  'a folder has no content': '文件夹没有内容',
  'the note was changed elsewhere since it was opened': '笔记在打开后已在别处被修改',
  'title is required': '标题不能为空',
  'title and content are required': '标题和内容不能为空',
  'internal server error': '云笔记服务内部错误',
  'not found': '云笔记服务没有这个地址',
  'request refused': '云笔记服务拒绝了请求',
};

const patterns: [RegExp, (...parts: string[]) => string][] = [
  [/^too many picture codes; try again in (\d+) s$/, (s) => `获取验证码过于频繁，请 ${s} 秒后再试`],
  [/^too many failed logins; try again in (\d+) s$/, (s) => `登录失败次数过多，请 ${s} 秒后再试`],
  [/^too many logins at once; try again in (\d+) s$/, (s) => `同时登录的人过多，请 ${s} 秒后再试`],
  [/^quota reached: at most (\d+) notes and folders per user$/, (n) => `每个用户最多 ${n} 个笔记和文件夹`],
  [/^quota reached: at most (\d+) bytes of notes per user$/, (n) => `每个用户的笔记最多 ${n} 字节`],
  [/^title is too long \(at most (\d+) bytes\)$/, (n) => `标题过长（最多 ${n} 字节）`],
  [/^user already exists: (.*)$/, (name) => `用户已存在: ${name}`],
];

/** The service's refusal as the user reads it. */
export function serviceTextInChinese(text: string): string {
  if (exact[text]) return exact[text];
  for (const [pattern, say] of patterns) {
    const found = pattern.exec(text);
    if (found) return say(...found.slice(1));
  }
  return text;
}

/** What the user is told when no answer came at all (service stopped, wrong address, no network). */
export function unreachableText(address: string): string {
  return `无法连接云笔记服务 ${address}`;
}
