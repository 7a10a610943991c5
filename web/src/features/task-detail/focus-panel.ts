/**
 * Puts the keyboard focus into the detail panel's title field once the panel
 * shows it. A task opened with Enter is opened to be read or edited, and the
 * panel's fields lie after every row of the pane in the Tab order.
 */
export function focusDetailTitle() {
  let framesLeft = 30;
  const attempt = () => {
    const field = document.querySelector<HTMLInputElement>('aside input[name="title"]');
    if (field) field.focus();
    else if (framesLeft-- > 0) requestAnimationFrame(attempt);
  };
  requestAnimationFrame(attempt);
}
