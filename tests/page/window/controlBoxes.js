// Every shown element with an id and the box it takes in the page, as a JSON
// text: the same expression runs in the plug-in's real window and in Chromium,
// so the two layouts can be laid side by side. A sprite's symbol is a template,
// never drawn itself.
(() => {
    const shown = (e) => e.getClientRects().length > 0 && getComputedStyle (e).visibility !== "hidden";
    const boxes = {};
    for (const element of document.querySelectorAll ("body [id]"))
    {
        if (!shown (element) || element.closest ("symbol"))
            continue;
        const r = element.getBoundingClientRect();
        boxes[element.id] = [r.left, r.top, r.width, r.height].map ((v) => Math.round (v * 100) / 100);
    }
    return JSON.stringify ({ width: innerWidth, height: innerHeight, scale: devicePixelRatio, boxes });
}) ()
