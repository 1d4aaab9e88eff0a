// The exported reading page's style sheet, kept small and written as one line.
const rules = `
:root{--toc-width:280px}
*{box-sizing:border-box}
body{margin:0;background:#f8f9fa;font-family:-apple-system,BlinkMacSystemFont,"Segoe UI","PingFang SC","Microsoft YaHei","Noto Sans CJK SC",sans-serif;font-size:15px;display:flex;justify-content:center}
.container{display:flex;gap:30px;width:100%;max-width:1200px;padding:40px 20px;align-items:flex-start}
#toc-wrapper{flex:none;width:var(--toc-width);position:sticky;top:40px;max-height:calc(100vh - 80px);overflow-y:auto;background:#fff;padding:20px;border-radius:12px;box-shadow:0 2px 12px rgba(0,0,0,.06)}
#toc-wrapper>strong{display:block;padding-bottom:10px;margin-bottom:10px;border-bottom:2px solid #eee}
.toc-item{font-size:13px;margin:4px 0}
.toc-item a{color:#0969da;text-decoration:none}
.toc-item a:hover{text-decoration:underline}
.toc-item.level-1{font-weight:bold;margin-top:12px}
.toc-item.level-2{padding-left:14px}
.toc-item.level-3{padding-left:28px}
.toc-item.level-3 a{color:#666}
#content{flex:1;min-width:0;background:#fff;padding:40px 60px;border-radius:12px;box-shadow:0 2px 12px rgba(0,0,0,.06);color:#1a1a1a;line-height:1.8}
.markdown-body h1{font-size:1.75em;border-bottom:1px solid #eaecef;padding-bottom:.3em}
.markdown-body h2{font-size:1.4em;border-bottom:1px solid #eaecef;padding-bottom:.3em}
.markdown-body h3{font-size:1.2em}
.markdown-body h4{font-size:1.05em}
.markdown-body code{color:#c7254e;background:#f3f4f4;padding:2px 4px;border-radius:4px}
.markdown-body pre{background:#f6f8fa;padding:16px;border-radius:6px;overflow:auto}
.markdown-body pre code{color:inherit;background:none;padding:0}
.markdown-body blockquote{margin:0;padding:0 1em;color:#555;border-left:4px solid #ddd}
.markdown-body table{width:100%;border-collapse:collapse;margin:1em 0}
.markdown-body th,.markdown-body td{border:1px solid #ddd;padding:6px 12px}
.markdown-body th{background:#f6f8fa}
.markdown-body tr:nth-child(2n){background:#fafafa}
.markdown-body img{display:block;max-width:100%;margin:0 auto;cursor:zoom-in}
.markdown-body figure{margin:1.5em 0;text-align:center}
.markdown-body figcaption,.markdown-body caption{font-weight:bold;color:#555;font-size:.9em}
.doc-title{text-align:center;font-size:2rem;font-weight:800;padding-bottom:.4em;margin-bottom:1em;border-bottom:1px solid #eaecef}
body.hide-toc #toc-wrapper{display:none}
#toc-toggle{position:fixed;right:20px;bottom:20px;z-index:3000;background:#0969da;color:#fff;border:none;border-radius:999px;padding:8px 16px;font-size:14px;cursor:pointer;box-shadow:0 2px 8px rgba(0,0,0,.2)}
.img-modal{display:none;position:fixed;inset:0;z-index:2000;background:rgba(0,0,0,.6);backdrop-filter:blur(4px);align-items:center;justify-content:center}
.img-modal.show{display:flex}
.img-modal img{max-width:90vw;max-height:90vh;cursor:default}
.img-modal .close{position:absolute;top:20px;right:20px;width:40px;height:40px;border-radius:50%;background:rgba(255,255,255,.9);color:#333;font-size:26px;line-height:40px;text-align:center;cursor:pointer}
@media (max-width:768px){
.container{flex-direction:column;align-items:stretch;padding:20px 0}
#toc-wrapper{display:none;position:fixed;top:0;left:0;bottom:0;width:85%;max-width:380px;max-height:none;z-index:1500;border-radius:0;padding-top:70px;box-shadow:2px 0 16px rgba(0,0,0,.2)}
#toc-wrapper.show{display:block}
body.hide-toc #toc-wrapper.show{display:block}
#content{padding:24px 20px;border-radius:0}
#toc-toggle{top:20px;left:20px;right:auto;bottom:auto}
}`;

export const PAGE_STYLE = rules.trim().replace(/\n/g, '');
