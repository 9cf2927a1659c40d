// Stands in for the page until its build folder is compiled in: shows what the core reports.
const root = document.getElementById('root');
const heading = document.createElement('h1');
heading.textContent = 'vellum-quills';
const status = document.createElement('p');
status.textContent = 'The page is not built into this program yet.';
root.append(heading, status);

const bridge = window.webkit?.messageHandlers?.vellumQuills;
if (bridge) {
  bridge.postMessage({ cmd: 'runtime_info', args: {} }).then(
    (info) => { status.textContent = `Version ${info.appVersion}. The page is not built into this program yet.`; },
    (error) => { status.textContent = String(error); },
  );
}
