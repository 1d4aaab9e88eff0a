// The exported reading page's own script: the contents toggle and the image viewer. It is the only
// script the page's policy admits, by its digest: change PAGE_SCRIPT_SHA256 with it. It finds its parts
// by ids the document cannot hold.
export const PAGE_SCRIPT = `(function () {
  var KEY = 'toc_show';
  var panel = document.getElementById('toc-wrapper');
  var shown = true;
  try { shown = localStorage.getItem(KEY) !== '0'; } catch (e) {}
  function apply() {
    if (window.matchMedia('(max-width: 768px)').matches) {
      panel.classList.toggle('show', shown);
    } else {
      document.body.classList.toggle('hide-toc', !shown);
      panel.classList.remove('show');
    }
  }
  apply();
  document.getElementById('toc-toggle').addEventListener('click', function () {
    shown = !shown;
    try { localStorage.setItem(KEY, shown ? '1' : '0'); } catch (e) {}
    apply();
  });
  var modal = document.getElementById('img-modal');
  var modalImg = document.getElementById('img-modal-img');
  function closeViewer() { modal.classList.remove('show'); }
  document.getElementById('content').addEventListener('click', function (e) {
    var target = e.target;
    if (target && target.tagName === 'IMG') { modalImg.src = target.src; modal.classList.add('show'); }
  });
  modal.addEventListener('click', function (e) { if (e.target === modal) closeViewer(); });
  modal.querySelector('.close').addEventListener('click', closeViewer);
  document.addEventListener('keydown', function (e) { if (e.key === 'Escape') closeViewer(); });
})();`;

export const PAGE_SCRIPT_SHA256 = 'sha256-CWVjwuAWVr5rHwWQQ0zRfzSQNlE5CehgQ+znaU6UGGo=';
