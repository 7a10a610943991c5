import { options } from 'preact';

// Preact runs effects at the next animation frame, or after a 35 ms timer when
// no frame comes. A hidden window (the tray, the quick-add window between
// uses, a page in the background) gets no frames, and the engine slows its
// timers to about one a second, so each round of effects there waited that
// long. Effects now run in a task of their own right after the render's, as
// React's scheduler runs them, whether or not the window is on screen.
const channel = new MessageChannel();
const waiting: Array<() => void> = [];
channel.port1.onmessage = () => {
  for (const flush of waiting.splice(0)) flush();
};
options.requestAnimationFrame = (flush: () => void) => {
  if (waiting.push(flush) === 1) channel.port2.postMessage(null);
};
