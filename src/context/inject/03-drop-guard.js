// A file dropped anywhere but an input would make the view navigate to it; the page never wants that.
window.addEventListener('dragover', (event) => { if (!(event.target instanceof HTMLInputElement)) event.preventDefault(); });
window.addEventListener('drop', (event) => { if (!(event.target instanceof HTMLInputElement)) event.preventDefault(); });
