Object.defineProperty(window, '__QUILLSTEAD_SHELL__', { value: true, writable: false, configurable: false });
