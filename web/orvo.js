/*
 * The page's component framework. Controls are plain elements with a
 * component class whose state lives in data attributes; a fixed set of
 * document-level listeners operates them, a mutation observer redraws a
 * control whenever anybody writes its attributes, and the control reports
 * user changes as custom `change` or `toggle` events on its own element.
 * A slider's, range slider's, knob's or note input's `change` events come
 * inside one user change, between `changestart` and `changeend` on the same
 * element: a drag's from its press to its release, and a single change of its
 * own for each wheel step, key, reset or note committed (a host hears each as
 * one gesture).
 *
 * Each kind of widget is a module of its own (toggle.js, button.js,
 * dropdown.js, slider.js, range-slider.js, knob.js, radio-group.js,
 * note-input.js, pattern-grid.js; dialogs.js for dialogs), exporting what it does, each part
 * optional:
 *
 *   initialise (control)            tab stop, first drawing, own listeners
 *   watched, draw (control)         the data attributes that redraw it, and the drawing
 *   click (part, event, press)      a click; press: what the drag this click ends kept
 *   key (part, key)                 a key; true when handled (its default is then prevented)
 *   wheel (control, direction, event)  one wheel step, 1 up or -1 down
 *   reset (control)                 a double-click, when the control has data-default
 *   dragStart (control, target, point) -> drag, dragMove (control, drag, point), dragEnd (control, drag)
 *                                   point: { x, y }, and at the press the modifier keys held: { shift, ctrl }
 *   focusOut (control, event), anyControlClicked (control)
 *   parts                           per event, the elements that take it when not the control itself
 *
 * This file holds the listeners, the watcher and the table below. Only note
 * inputs carry listeners of their own (their text input's editing events do
 * not reach the document in a useful form). Everything here runs on the
 * page's script thread.
 */
import * as button from "./button.js";
import * as dropdown from "./dropdown.js";
import * as knob from "./knob.js";
import * as noteInput from "./note-input.js";
import * as patternGrid from "./pattern-grid.js";
import * as radioGroup from "./radio-group.js";
import * as rangeSlider from "./range-slider.js";
import * as slider from "./slider.js";
import * as toggle from "./toggle.js";
import { Dialogs } from "./dialogs.js";

// Which widget a control is: the first row whose selector matches it. The
// order decides for an element of two kinds: a toggle that is also a button
// is a toggle, and the dropdown's trigger, also a button, takes the
// dropdown's keys.
const WIDGETS = [
    [".toggle-btn", toggle],
    [".dropdown", dropdown],
    [".btn", button],
    [".slider.range", rangeSlider],
    [".slider:not(.range)", slider],
    [".knob", knob],
    [".radio-group", radioGroup],
    [".midi-note-input", noteInput],
    [".pattern-grid", patternGrid],
];

/**
 * For one kind of event, the widgets that take it: the selector of every
 * element that does, and the widget of such an element. An event belongs to
 * the nearest such element around its target.
 */
function routeFor (handler, part = handler)
{
    const rows = WIDGETS.filter (([, widget]) => typeof widget[handler] === "function")
                        .map (([selector, widget]) => [widget.parts?.[part] ?? selector, widget]);
    return {
        selector: rows.map (([selector]) => selector).join (", "),
        find (target)
        {
            if (!(target instanceof Element))
                return null;
            const control = target.closest (this.selector);
            if (!control)
                return null;
            const [, widget] = rows.find (([selector]) => control.matches (selector));
            return { control, widget };
        },
    };
}

const ROUTES = {
    click: routeFor ("click"),
    key: routeFor ("key"),
    wheel: routeFor ("wheel"),
    reset: routeFor ("reset"),
    drag: routeFor ("dragStart", "drag"),
    focusOut: routeFor ("focusOut"),
};

const WATCHED_ATTRIBUTES = [...new Set (WIDGETS.flatMap (([, widget]) => [...(widget.watched ?? [])]))];

class UIFramework
{
    /** Sets up the listeners, the watchers and every control already in the document. */
    constructor()
    {
        // The drag in progress: { element, widget, source ("mouse" or "touch"), drag (what the widget keeps) }.
        this.dragState = null;
        // The press the next click ends, kept for that click: { element, drag }.
        this.releasedPress = null;
        this.dialogs = new Dialogs();

        this.setupEventListeners();
        this.setupDataWatchers();
        this.initializeExistingElements();
    }

    // ------------------------------------------------------------ set-up

    setupEventListeners()
    {
        const options = { passive: false };
        document.addEventListener ("mousedown", (e) => this.onMouseDown (e));
        document.addEventListener ("mousemove", (e) => this.onMouseMove (e));
        document.addEventListener ("mouseup", () => this.endDrag());
        document.addEventListener ("touchstart", (e) => this.onTouchStart (e), options);
        document.addEventListener ("touchmove", (e) => this.onTouchMove (e), options);
        document.addEventListener ("touchend", () => this.endDrag());
        document.addEventListener ("touchcancel", () => this.endDrag());
        // A release that never reaches the page (the pointer let go over another
        // window that has taken the focus, or the page hidden) still ends the drag.
        window.addEventListener ("blur", () => this.endDrag());
        document.addEventListener ("visibilitychange", () => {
            if (document.visibilityState === "hidden")
                this.endDrag();
        });
        document.addEventListener ("wheel", (e) => this.onWheel (e), options);
        document.addEventListener ("keydown", (e) => this.onKeyDown (e));
        document.addEventListener ("click", (e) => this.onClick (e));
        document.addEventListener ("dblclick", (e) => this.onDoubleClick (e));
        document.addEventListener ("focusout", (e) => this.onFocusOut (e));
    }

    setupDataWatchers()
    {
        this.observer = new MutationObserver ((records) => this.onMutations (records));
        this.observer.observe (document.body, {
            subtree: true,
            childList: true,
            attributes: true,
            attributeFilter: WATCHED_ATTRIBUTES,
        });
    }

    initializeExistingElements()
    {
        this.initializeWithin (document.body);
    }

    /** Tab stops, first drawing and own listeners of every control in and under root. */
    initializeWithin (root)
    {
        for (const [selector, widget] of WIDGETS)
        {
            if (!widget.initialise)
                continue;
            const found = Array.from (root.querySelectorAll (selector));
            if (root.matches && root.matches (selector))
                found.unshift (root);
            found.forEach ((control) => widget.initialise (control));
        }
    }

    // ----------------------------------------------------------- watchers

    onMutations (records)
    {
        for (const record of records)
        {
            if (record.type === "childList")
            {
                for (const node of record.addedNodes)
                    if (node.nodeType === Node.ELEMENT_NODE && node.isConnected)
                        this.initializeWithin (node);
                continue;
            }

            const element = record.target;
            for (const [selector, widget] of WIDGETS)
                if (widget.watched?.has (record.attributeName) && element.matches (selector))
                    widget.draw (element);
        }
    }

    // ------------------------------------------------------------ pointer

    onMouseDown (event)
    {
        if (event.button !== 0)
            return;
        const found = ROUTES.drag.find (event.target);
        if (!found || event.target.closest (".toggle-btn"))
            return;
        // The default stays: the browser focuses the control as a mouse focus (no
        // keyboard ring), and the control's texts are unselectable anyway.
        this.startDrag (found, event.target, { x: event.clientX, y: event.clientY, shift: event.shiftKey, ctrl: event.ctrlKey || event.metaKey }, "mouse");
    }

    onMouseMove (event)
    {
        if (this.dragState === null || this.dragState.source !== "mouse")
            return;
        // A release outside the web view sends no mouseup here: the first move without the button ends the drag.
        if ((event.buttons & 1) === 0)
        {
            this.endDrag();
            return;
        }
        this.moveDrag ({ x: event.clientX, y: event.clientY });
    }

    onTouchStart (event)
    {
        const found = ROUTES.drag.find (event.target);
        if (!found || event.target.closest (".toggle-btn") || event.touches.length === 0)
            return;
        event.preventDefault();
        const touch = event.touches[0];
        this.startDrag (found, event.target, { x: touch.clientX, y: touch.clientY }, "touch");
    }

    onTouchMove (event)
    {
        if (this.dragState === null || event.touches.length === 0)
            return;
        event.preventDefault();
        const touch = event.touches[0];
        this.moveDrag ({ x: touch.clientX, y: touch.clientY });
    }

    startDrag ({ control, widget }, target, point, source)
    {
        // A second finger, or a press after a release the page never heard of: the old drag is over.
        this.endDrag();
        this.releasedPress = null;
        document.documentElement.classList.add ("ui-dragging");
        const drag = widget.dragStart (control, target, point);
        this.dragState = { element: control, widget, source, drag };
    }

    moveDrag (point)
    {
        const { element, widget, drag } = this.dragState;
        widget.dragMove (element, drag, point);
    }

    endDrag()
    {
        if (this.dragState === null)
            return;
        const { element, widget, drag } = this.dragState;
        this.releasedPress = { element, drag };
        this.dragState = null;
        document.documentElement.classList.remove ("ui-dragging");
        widget.dragEnd (element, drag);
    }

    // -------------------------------------------------------------- wheel

    onWheel (event)
    {
        const found = ROUTES.wheel.find (event.target);
        if (!found)
            return;
        const { control, widget } = found;
        if (!(control.matches (":hover") || control.contains (document.activeElement)))
            return;
        event.preventDefault();
        widget.wheel (control, event.deltaY > 0 ? -1 : 1, event);
    }

    // ----------------------------------------------------------- keyboard

    onKeyDown (event)
    {
        if (!(event.target instanceof Element))
            return;

        if (event.key === "Escape" && this.dialogs.escape())
        {
            event.preventDefault();
            return;
        }

        const found = ROUTES.key.find (event.target);
        if (found && found.widget.key (found.control, event.key))
            event.preventDefault();
    }

    // -------------------------------------------------------------- clicks

    onClick (event)
    {
        if (!(event.target instanceof Element))
            return;
        if (this.dialogs.click (event))
            return;

        const found = ROUTES.click.find (event.target);
        const press = this.releasedPress;
        this.releasedPress = null;
        if (!found)
            return;
        const { control, widget } = found;

        if (!widget.dragStart)
            widget.click (control, event);
        else if (this.dragState === null)
            // The click that ends a press hands the widget what that press's drag kept.
            widget.click (control, event, press !== null && press.element === control ? press.drag : null);

        for (const [, other] of WIDGETS)
            other.anyControlClicked?.(control);
    }

    onFocusOut (event)
    {
        const found = ROUTES.focusOut.find (event.target);
        if (found)
            found.widget.focusOut (found.control, event);
    }

    // ------------------------------------------------------ double-click

    onDoubleClick (event)
    {
        if (!(event.target instanceof Element))
            return;
        const found = ROUTES.reset.find (event.target);
        const control = found ? found.control : event.target;
        if (!control.hasAttribute ("data-default"))
            return;
        event.preventDefault();
        event.stopPropagation();

        if (found)
            found.widget.reset (control);
        else if (control.matches ("input, textarea, select"))
        {
            const fallback = control.getAttribute ("data-default");
            control.value = fallback;
            control.dispatchEvent (new Event ("input", { bubbles: true }));
            control.dispatchEvent (new Event ("change", { bubbles: true }));
            control.dispatchEvent (new CustomEvent ("defaultReset", { detail: { value: fallback, isDefault: true }, bubbles: false }));
        }
    }

    // ------------------------------------------------------------- dialogs

    /** Shows a dialog overlay, focuses its first control and lets Escape close it. */
    openModal (id)
    {
        this.dialogs.openModal (id);
    }

    /** Hides a dialog overlay and clears the error texts of its forms. */
    closeModal (id)
    {
        this.dialogs.closeModal (id);
    }

    /** Builds a dialog overlay, appends it to the body (hidden) and returns it. */
    createModal (options = {})
    {
        return this.dialogs.createModal (options);
    }

    /** A small dialog with a message box of the given type and one button that closes it. */
    showAlert (options = {})
    {
        return this.dialogs.showAlert (options);
    }

    /** A small dialog asking a question; answers true for confirm, false for cancel, the close sign or Escape. */
    showConfirm (options = {})
    {
        return this.dialogs.showConfirm (options);
    }

    // ---------------------------------------------------------- note names

    midiNoteToName (number)
    {
        return noteInput.midiNoteToName (number);
    }

    midiNameToNote (text)
    {
        return noteInput.midiNameToNote (text);
    }
}

const UI = new UIFramework();
export { UIFramework };
export default UI;
