import { describe, expect, it } from 'vitest';
import { serviceTextInChinese, unreachableText } from './service_texts';

describe('service texts', () => {
  it.each([
    ['wrong user name or password', '用户名或密码错误'],
    ['picture code is wrong or has expired', '验证码错误或已过期'],
    ['not logged in', '未登录或登录已过期，请重新登录'],
    ['too many failed logins; try again in 30 s', '登录失败次数过多，请 30 秒后再试'],
    ['quota reached: at most 3 notes and folders per user', '每个用户最多 3 个笔记和文件夹'],
    ['title is too long (at most 512 bytes)', '标题过长（最多 512 字节）'],
    // Unknown texts, and texts that only begin like known ones, pass unchanged.
    ['a brand new refusal', 'a brand new refusal'],
    ['not logged in yet', 'not logged in yet'],
    ['HTTP 502', 'HTTP 502'],
  ])('%j reads %j', (text, shown) => {
    expect(serviceTextInChinese(text)).toBe(shown);
  });

  it('names the address it could not reach', () => {
    expect(unreachableText('http://127.0.0.1:10752')).toBe('无法连接云笔记服务 http://127.0.0.1:10752');
  });
});
