// The page around the program (kestrun.js, kestrun.wasm): the books in the browser's storage,
// the events the program waits for, the canvas it draws on, the print dialog it prints
// through, and the controls beside the screen. The program reaches all of it through
// `Module.page` (src/platform/web/*.cpp); it runs on this thread and hands it back to the
// browser whenever it waits.
"use strict";

(() => {
  const BOOKS = ["RETADD.DAT", "MAILADD.DAT"];
  // A book of ten addresses is a few kilobytes; a file far larger is no book.
  const MAX_BOOK_BYTES = 1 << 20;
  const FIELD = "\x1f";

  const $ = (id) => document.getElementById(id);
  const canvas = $("screen");
  const context = canvas.getContext("2d", { alpha: false, desynchronized: true });
  const status = $("status");

  const say = (text, isError = false) => {
    status.textContent = text;
    status.classList.toggle("error", isError);
  };

  // ------------------------------------------------------------------------------------------
  // The books: one IndexedDB store, the file's bytes under its name.

  let database = null;

  const openDatabase = () =>
    new Promise((resolve, reject) => {
      const request = indexedDB.open("kestrun", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("books");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });

  // Resolves with the request's result once its transaction has committed.
  const transact = (mode, work) =>
    new Promise((resolve, reject) => {
      const options = mode === "readwrite" ? { durability: "strict" } : undefined;
      const transaction = database.transaction("books", mode, options);
      const request = work(transaction.objectStore("books"));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error);
    });

  const storedBook = async (name) => {
    const value = await transact("readonly", (store) => store.get(name));
    return value === undefined ? null : new Uint8Array(value);
  };
  const putBook = (name, bytes) =>
    transact("readwrite", (store) => store.put(bytes.slice().buffer, name));

  // Files the program has open now (a load or an append), and books to put in their place
  // once the program has closed them.
  const openFiles = new Set();
  const heldLocks = new Map();
  let waitingReplacements = [];

  // ------------------------------------------------------------------------------------------
  // Events for the program, and its waits.

  const queue = [];
  let wake = null;

  const post = (...fields) => {
    queue.push(fields.join(FIELD));
    if (wake) wake();
  };

  // ------------------------------------------------------------------------------------------
  // The program's side.

  let audio = null;
  let ended = false;
  const printerJob = [];

  const page = {
    wait(milliseconds) {
      return new Promise((resolve) => {
        if (queue.length > 0) return resolve();
        let timer = 0;
        wake = () => {
          wake = null;
          clearTimeout(timer);
          resolve();
        };
        // Timers count whole milliseconds: rounded down, the wait would end before its time.
        if (milliseconds >= 0) timer = setTimeout(wake, Math.ceil(milliseconds));
      });
    },
    pendingEvents: () => queue.length,
    nextEvent: () => (queue.length > 0 ? queue.shift() : null),

    // Pixels drawn for a canvas of width x height; none when it has another size by now (a
    // new size is on its way to the program, which draws all of it again).
    blit(image, width, height, x, y) {
      if (width !== canvas.width || height !== canvas.height) return;
      context.putImageData(image, x, y);
      page.lastDrawn = performance.now();
    },
    lastDrawn: 0,

    beep() {
      try {
        audio = audio || new AudioContext();
        const tone = audio.createOscillator();
        const gain = audio.createGain();
        tone.type = "square";
        tone.frequency.value = 800;
        gain.gain.value = 0.05;
        tone.connect(gain).connect(audio.destination);
        tone.start();
        tone.stop(audio.currentTime + 0.25);
      } catch (error) {
        // No sound: no beep.
      }
    },
    toggleFullScreen,

    async readBook(name) {
      try {
        return await storedBook(name);
      } catch (error) {
        return undefined;
      }
    },
    async storeBook(name, bytes) {
      try {
        await putBook(name, bytes);
        return 0;
      } catch (error) {
        // "Disk full" when the browser's quota for the site is used up, else "Device I/O
        // error".
        return error && error.name === "QuotaExceededError" ? 61 : 57;
      }
    },
    async lockBook(name) {
      if (!navigator.locks) return true;
      return new Promise((resolve) => {
        navigator.locks
          .request(name, { signal: AbortSignal.timeout(3000) }, () => {
            resolve(true);
            return new Promise((release) => heldLocks.set(name, release));
          })
          .catch(() => resolve(false));
      });
    },
    fileOpened(name, open) {
      if (open) {
        openFiles.add(name);
        return;
      }
      openFiles.delete(name);
      const release = heldLocks.get(name);
      heldLocks.delete(name);
      if (release) release();
      if (openFiles.size === 0 && waitingReplacements.length > 0) {
        const replacements = waitingReplacements;
        waitingReplacements = [];
        replacements.forEach((replace) => replace());
      }
    },

    printerBytes(bytes) {
      printerJob.push(bytes);
      $("download-job").disabled = false;
    },
    printed: 0,
    async print(markup) {
      $("print-pages").innerHTML = markup;
      await Promise.all([
        document.fonts.load('12pt "KESTRUN Fixed"'),
        document.fonts.load('12pt "KESTRUN Serif"'),
      ]);
      page.printed += 1;
      // The dialog has closed when the browser says so. A browser that prints without a
      // dialog (or whose print() does not wait for it and never says so) goes on at the next
      // key or click.
      const closed = new Promise((resolve) =>
        window.addEventListener("afterprint", resolve, { once: true }));
      window.print();
      const touched = new Promise((resolve) => {
        window.addEventListener("keydown", resolve, { once: true, capture: true });
        window.addEventListener("pointerdown", resolve, { once: true, capture: true });
      });
      await Promise.race([closed, touched]);
      canvas.focus();
    },

    consoleText(text) {
      console.log(text);
    },
    ended() {
      ended = true;
      $("ended").hidden = false;
      $("break").disabled = true;
    },
  };

  // ------------------------------------------------------------------------------------------
  // The canvas: its size in device pixels, which the program draws at.

  const observeSize = () => {
    const report = (width, height) => {
      width = Math.max(1, Math.round(width));
      height = Math.max(1, Math.round(height));
      if (canvas.width === width && canvas.height === height) return;
      canvas.width = width;
      canvas.height = height;
      post("size", width, height);
    };
    const observer = new ResizeObserver((entries) => {
      const entry = entries[0];
      const exact = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (exact) {
        report(exact.inlineSize, exact.blockSize);
      } else {
        const box = entry.contentRect;
        report(box.width * devicePixelRatio, box.height * devicePixelRatio);
      }
    });
    try {
      observer.observe(canvas, { box: "device-pixel-content-box" });
    } catch (error) {
      observer.observe(canvas);
    }
  };

  document.addEventListener("visibilitychange", () =>
    post("hidden", document.hidden ? 1 : 0));

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    document.body.requestFullscreen({ navigationUI: "hide" }).then(
      () => {
        // In full screen the browser can leave the keys it keeps for itself (Ctrl+W, Esc)
        // to the page.
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock().catch(() => {});
        canvas.focus();
      },
      () => {});
  }
  document.addEventListener("fullscreenchange", () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
  });

  // ------------------------------------------------------------------------------------------
  // Keys: all of them go to the program while it runs, but those of the browser's own that
  // it needs more than the program: reloading (F5), its full screen (F11), its tools (F12),
  // and the system's Meta (Command) combinations.

  const altDown = { AltLeft: false, AltRight: false };
  const BROWSER_KEYS = new Set(["F5", "F11", "F12"]);

  const modifiers = (event) =>
    (event.shiftKey ? 1 : 0) |
    (event.ctrlKey ? 2 : 0) |
    (altDown.AltLeft || (event.altKey && !altDown.AltRight) ? 4 : 0) |
    (altDown.AltRight ? 8 : 0) |
    (event.getModifierState("NumLock") ? 16 : 0) |
    (event.getModifierState("AltGraph") ? 32 : 0);

  const onKey = (event) => {
    if (ended || event.isComposing) return;
    if (event.target instanceof HTMLInputElement) return;
    if (event.metaKey || BROWSER_KEYS.has(event.code)) return;
    const down = event.type === "keydown";
    if (event.code in altDown) altDown[event.code] = down;
    event.preventDefault();
    post(down ? "down" : "up", event.code, event.key, modifiers(event));
  };
  window.addEventListener("keydown", onKey, true);
  window.addEventListener("keyup", onKey, true);
  window.addEventListener("blur", () => {
    altDown.AltLeft = altDown.AltRight = false;
    post("blur");
  });

  // ------------------------------------------------------------------------------------------
  // The controls.

  const backToScreen = () => canvas.focus();
  $("break").addEventListener("click", () => {
    post("break");
    backToScreen();
  });
  $("full-screen").addEventListener("click", toggleFullScreen);
  $("start-again").addEventListener("click", () => location.reload());

  const download = (name, bytes, type) => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  };
  for (const name of BOOKS) {
    $("save-" + name).addEventListener("click", async () => {
      backToScreen();
      try {
        const bytes = await storedBook(name);
        if (bytes === null) return say(name + " is not in this browser's storage.", true);
        download(name, bytes, "application/octet-stream");
      } catch (error) {
        say(name + " cannot be read from this browser's storage: " + error, true);
      }
    });
  }
  $("download-job").addEventListener("click", () => {
    backToScreen();
    download("envelopes.pcl", new Blob(printerJob), "application/vnd.hp-pcl");
  });

  // Opening books: by their names, RETADD.DAT and MAILADD.DAT, each checked before it takes
  // the place of the stored one.
  const bookName = (fileName) => BOOKS.find((name) => name === fileName.toUpperCase());

  const problemOf = (file, bytes) => {
    if (!bookName(file.name)) {
      return file.name + " is not an address book: only RETADD.DAT and MAILADD.DAT can be opened.";
    }
    if (file.size > MAX_BOOK_BYTES) {
      return file.name + " is " + (file.size / 1048576).toFixed(1) +
        " MB: an address book of ten addresses is a few kilobytes. Nothing was changed.";
    }
    // A book is text; NUL bytes mean a picture or another program's file.
    if (bytes && bytes.includes(0)) {
      return file.name + " is not a text file, so not an address book. Nothing was changed.";
    }
    return null;
  };

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  const openBook = async (file) => {
    const early = problemOf(file, null);
    if (early) return say(early, true);
    const bytes = new Uint8Array(await file.arrayBuffer());
    const problem = problemOf(file, bytes);
    if (problem) return say(problem, true);
    const name = bookName(file.name);
    const stored = await storedBook(name);
    if (stored && stored.length > 0 && !sameBytes(stored, bytes) &&
        !confirm(name + " in this browser holds addresses already. Put " + file.name +
                 " in its place?")) {
      return say(name + " was kept as it was.");
    }
    // Not while the program reads or adds to a book: after it has closed it.
    if (openFiles.size > 0) await new Promise((resolve) => waitingReplacements.push(resolve));
    await putBook(name, bytes);
    say(name + " opened: " + bytes.length + " bytes. The program reads it at its next load.");
  };
  const openBooks = async (files) => {
    for (const file of files) {
      try {
        await openBook(file);
      } catch (error) {
        say(file.name + " could not be opened: " + error + ". Nothing was changed.", true);
      }
    }
    backToScreen();
  };
  $("open-books").addEventListener("change", (event) => {
    openBooks([...event.target.files]);
    event.target.value = "";
  });
  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    openBooks([...event.dataTransfer.files]);
  });

  // ------------------------------------------------------------------------------------------
  // The start: the books' storage first (the two empty files on a first visit), then the
  // program.

  const start = async () => {
    try {
      database = await openDatabase();
      let empty = true;
      for (const name of BOOKS) {
        const stored = await storedBook(name);
        if (stored === null) await putBook(name, new Uint8Array(0));
        else if (stored.length > 0) empty = false;
      }
      if (empty) {
        say("The address books are empty. To bring in old ones, open or drop RETADD.DAT " +
            "and MAILADD.DAT here.");
      }
    } catch (error) {
      say("This browser does not let the page keep its address books (" + error + ").", true);
      return;
    }
    observeSize();
    canvas.focus();
    window.kestrunPage = page;
    createKestrun({ page });
  };

  if ("serviceWorker" in navigator) {
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
  }
  start();
})();
