// The probe page: it shows what the program answers, what a second launch handed over and
// what the user answered to a question, so a test can read all of it as a person would.
const show = (id, text) => {
  document.getElementById(id).textContent = text;
};

window.__KORVANE__.invoke('echo', { text: 'Hallo' }).then(
  (answer) => show('answer', `Echo ${answer.text} aus ${answer.window}, lokal ${answer.local}`),
  (error) => show('answer', `Fehler ${error}`),
);

window.__KORVANE__.listen('probe://launch', (payload) => {
  show('launch', `Zweiter Start: ${payload.args.join(' ')} in ${payload.cwd}`);
});

document.getElementById('ask').addEventListener('click', async () => {
  const ok = await window.confirm('Weitermachen?');
  show('confirm', `Antwort ${ok ? 'OK' : 'Abbrechen'}`);
});
