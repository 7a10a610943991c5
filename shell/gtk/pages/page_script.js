// The shell's script interface, injected at document start into the top frame
// of every document of the application's origin (zorvik-app://localhost) and
// of no other. It defines window.__ZORVIK__ with invoke() and listen().
//
// Commands travel over the view's pipe to the program, which the program's
// module in the web process gives the top frame of its own documents as
// window.__ZORVIK_PIPE__; this script takes it before any page script runs.
// Without the module they travel over the page's script message channel.
// That channel is reachable from every frame of the page, whatever its
// origin, so each message carries this launch's secret, which lives only
// inside this closure: a frame that cannot read this closure cannot speak to
// the native side. The native side replaces @SECRET@ with a fresh random
// value for each launch.
(function () {
  'use strict';
  if (window.__ZORVIK__) return;
  var pipe = window.__ZORVIK_PIPE__;
  if (pipe) delete window.__ZORVIK_PIPE__;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers['@HANDLER@'];
  if (!pipe && !channel) return;

  // Captured now, before any page script runs, so that a page replacing these
  // globals later cannot see or alter the messages.
  var secret = '@SECRET@';
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var Listeners = Map;
  var PromiseType = Promise;
  var post = pipe
    ? function (message) {
        return new PromiseType(function (resolve, reject) { pipe(message, resolve, reject); });
      }
    : channel.postMessage.bind(channel);
  var define = Object.defineProperty;
  var freeze = Object.freeze;
  var ElementType = Element;
  var closest = Element.prototype.closest;

  var listeners = new Listeners();
  var nextHandler = 1;

  function rejectionText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return PromiseType.reject('the command name must be a string');
    var message;
    try {
      message = stringify({ secret: secret, cmd: cmd, args: args === undefined ? {} : args });
    } catch (error) {
      return PromiseType.reject(rejectionText(error));
    }
    // The native side answers with the JSON text of the answer, or rejects
    // with the rejection text.
    return post(message).then(
      function (answer) { return parse(answer); },
      function (error) { throw rejectionText(error); }
    );
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return PromiseType.reject('the handler must be a function');
    var id = nextHandler++;
    listeners.set(id, { event: event, handler: handler });
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' }, handler: id }).then(
      function (eventId) {
        return function () {
          if (!listeners.delete(id)) return PromiseType.resolve();
          return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
        };
      },
      function (error) {
        listeners.delete(id);
        throw error;
      }
    );
  }

  // The native side calls this to deliver an event to this page's handlers
  // of its name. The payload arrives as JSON text and is parsed here; it is
  // never part of any script text.
  function deliver(name, eventId, payloadText) {
    var payload;
    try {
      payload = parse(payloadText);
    } catch (error) {
      return false;
    }
    var reached = false;
    listeners.forEach(function (listener) {
      if (listener.event !== name) return;
      reached = true;
      try {
        listener.handler({ event: name, id: eventId, payload: payload });
      } catch (error) {
        setTimeout(function () { throw error; });
      }
    });
    return reached;
  }

  // WebKitGTK has no draggable page regions, so a primary-button press on an
  // element inside a `.drag-region` and outside every `.no-drag` asks the
  // native side to move this page's window from that press. Controls in the
  // strip carry `.no-drag` and keep their clicks. The listener only looks:
  // the press goes on to the page as usual.
  window.addEventListener('mousedown', function (event) {
    var target = event.target;
    if (event.button !== 0 || !event.isTrusted || !(target instanceof ElementType)) return;
    if (!closest.call(target, '.drag-region') || closest.call(target, '.no-drag')) return;
    post(stringify({ secret: secret, windowDrag: true })).then(null, function () {});
  }, true);

  define(window, '__ZORVIK__', {
    value: freeze({ invoke: invoke, listen: listen }),
    enumerable: false,
    writable: false,
    configurable: false,
  });
  define(window, '__ZORVIK_DELIVER__', { value: deliver, enumerable: false, writable: false, configurable: false });
})();
