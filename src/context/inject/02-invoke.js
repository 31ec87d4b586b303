(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.quillstead;
  const invoke = (command, args) => {
    if (!channel) return Promise.reject(new Error('The desktop command channel is not available.'));
    const message = JSON.stringify({ command: String(command), args: args === undefined ? {} : args });
    return channel.postMessage(message).then((reply) => {
      const answer = JSON.parse(reply);
      if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
      return answer.ok;
    });
  };
  Object.defineProperty(window, '__QUILLSTEAD_INVOKE__', { value: invoke, writable: false, configurable: false });
})();
