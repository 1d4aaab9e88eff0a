import { describe, expect, it } from 'vitest';
import { imageServerNotice } from './image_server_notice';

describe('image server notice', () => {
  it.each([
    ['', ''],
    [
      'port 10751 is busy: bind 127.0.0.1:10751: address already in use',
      '图片服务地址 http://localhost:10751/ 的端口已被其他程序或另一个 Penvara 占用。粘贴的图片在本程序的预览中照常显示，但在此期间其他程序无法通过图片链接看到它们。',
    ],
    ['failed to create imgs dir: permission denied', '图片服务未能启动: failed to create imgs dir: permission denied'],
  ])('%j', (problem, notice) => {
    expect(imageServerNotice(problem)).toBe(notice);
  });
});
