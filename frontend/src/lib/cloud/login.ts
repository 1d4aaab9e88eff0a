// The login dialog's steps: a picture code from the service, then the login and the user query.
import type { CloudUser } from './api';
import { getCaptcha, getMe, login } from './api';
import { errorText, toastError, toastSuccess, toastWarning } from '../stores/toasts';

/** The picture as an image address: the service's SVG never enters the page as markup. */
export function captchaImageUrl(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

export async function fetchCaptcha(): Promise<{ token: string; image: string } | null> {
  try {
    const captcha = await getCaptcha();
    return { token: captcha.token, image: captchaImageUrl(captcha.svg) };
  } catch (error) {
    toastError(errorText(error));
    return null;
  }
}

export interface LoginForm {
  username: string;
  password: string;
  code: string;
  token: string;
}

/** Logs in with the fields as typed; after a refusal the caller shows a new picture. */
export async function submitLogin(form: LoginForm): Promise<{ user: CloudUser | null } | 'incomplete' | 'failed'> {
  if (!form.username || !form.password || !form.code) {
    toastWarning('请填写完整信息');
    return 'incomplete';
  }
  try {
    await login(form.username, form.password, form.token, form.code);
    toastSuccess('登录成功');
    return { user: await getMe() };
  } catch (error) {
    toastError(errorText(error));
    return 'failed';
  }
}
