/*
 * Dialogs: an overlay with the class `modal-overlay` holding a `modal`, shown
 * while the overlay has the class `active`. Dialogs opened here close on
 * Escape and give the focus back on closing; dialogs made here (an alert, a
 * question) answer their close sign and remove themselves once closed. The
 * framework hands this its clicks and Escape first.
 */

const FOCUSABLE = "button, input, textarea, select, [tabindex]:not([tabindex='-1'])";
const REMOVE_DELAY_MS = 300;

export class Dialogs
{
    constructor()
    {
        this.escapeHandlers = new Map();
        this.returnFocus = new Map();
        // How a dialog made here answers its close sign and Escape (an alert also removes itself).
        this.dismissers = new WeakMap();
        this.dialogCount = 0;
    }

    /** Shows a dialog overlay, focuses its first control and lets Escape close it. */
    openModal (id)
    {
        const overlay = document.getElementById (id);
        if (!overlay)
            return;
        if (!overlay.classList.contains ("active") && document.activeElement instanceof HTMLElement)
            this.returnFocus.set (id, document.activeElement);
        overlay.classList.add ("active");

        const first = Array.from (overlay.querySelectorAll (FOCUSABLE)).find ((e) => !e.disabled);
        if (first)
            first.focus ({ preventScroll: true });

        if (!this.escapeHandlers.has (id))
        {
            const handler = (event) => {
                if (event.key !== "Escape")
                    return;
                event.preventDefault();
                this.removeEscapeHandler (id);
                this.dismiss (overlay);
            };
            this.escapeHandlers.set (id, handler);
            document.addEventListener ("keydown", handler);
        }
        overlay.dataset.escHandler = "registered";
    }

    /** Hides a dialog overlay and clears the error texts of its forms. */
    closeModal (id)
    {
        const overlay = document.getElementById (id);
        this.removeEscapeHandler (id);
        if (!overlay)
            return;
        overlay.classList.remove ("active");
        for (const error of overlay.querySelectorAll (".form-error"))
            error.textContent = "";

        const previous = this.returnFocus.get (id);
        this.returnFocus.delete (id);
        if (previous && previous.isConnected && overlay.contains (document.activeElement))
            previous.focus ({ preventScroll: true });
    }

    removeEscapeHandler (id)
    {
        const handler = this.escapeHandlers.get (id);
        if (handler)
            document.removeEventListener ("keydown", handler);
        this.escapeHandlers.delete (id);
        const overlay = document.getElementById (id);
        if (overlay)
            delete overlay.dataset.escHandler;
    }

    /** Escape on a dialog opened without openModal (the page's own about box); true when it closed one. */
    escape()
    {
        const open = Array.from (document.querySelectorAll (".modal-overlay.active"))
                         .filter ((overlay) => overlay.dataset.escHandler !== "registered");
        const top = open[open.length - 1];
        if (!top || !top.id)
            return false;
        this.closeModal (top.id);
        return true;
    }

    /** The close sign and the backdrop of dialogs; true when the click belonged to one. */
    click (event)
    {
        const target = event.target;
        const close = target.closest (".modal-close, [data-modal-close]");
        if (close)
        {
            const overlay = close.closest (".modal-overlay");
            if (!overlay)
                return false;
            event.preventDefault();
            this.dismiss (overlay);
            return true;
        }
        if (target.classList.contains ("modal-overlay") && target.dataset.closeOnOverlay === "true")
        {
            this.dismiss (target);
            return true;
        }
        return false;
    }

    dismiss (overlay)
    {
        const dismisser = this.dismissers.get (overlay);
        if (dismisser)
            dismisser();
        else if (overlay.id)
            this.closeModal (overlay.id);
    }

    /** Builds a dialog overlay, appends it to the body (hidden) and returns it. */
    createModal (options = {})
    {
        const {
            id = this.newDialogId(),
            title = "Modal",
            body = "",
            buttons = [],
            size = "md",
            closeOnOverlayClick = true,
        } = options;
        const sizeClass = ["sm", "md", "lg"].includes (size) ? "modal-" + size : "modal-md";

        const overlay = document.createElement ("div");
        overlay.className = "modal-overlay";
        overlay.id = id;
        if (closeOnOverlayClick)
            overlay.dataset.closeOnOverlay = "true";

        const modal = document.createElement ("div");
        modal.className = "modal " + sizeClass;
        modal.setAttribute ("role", "dialog");
        modal.setAttribute ("aria-modal", "true");

        const header = document.createElement ("div");
        header.className = "modal-header";
        const heading = document.createElement ("h3");
        heading.className = "modal-title";
        heading.textContent = title;
        const close = document.createElement ("button");
        close.type = "button";
        close.className = "modal-close";
        close.dataset.modalClose = id;
        close.setAttribute ("aria-label", "Close");
        close.textContent = "\u00d7";
        header.append (heading, close);

        const content = document.createElement ("div");
        content.className = "modal-body";
        content.innerHTML = body;
        modal.append (header, content);

        if (buttons.length > 0)
        {
            const footer = document.createElement ("div");
            footer.className = "modal-footer";
            for (const wanted of buttons)
            {
                const button = document.createElement ("button");
                button.type = "button";
                button.className = ["btn", wanted.class || wanted.className || ""].join (" ").trim();
                button.textContent = wanted.label ?? "";
                if (wanted.action)
                    button.dataset.modalAction = wanted.action;
                if (wanted.primary)
                    button.dataset.primary = "true";
                footer.append (button);
            }
            modal.append (footer);
        }

        overlay.append (modal);
        document.body.append (overlay);
        return overlay;
    }

    /** "modal-" and the time; a counter keeps two dialogs of one millisecond apart. */
    newDialogId()
    {
        const base = "modal-" + Date.now();
        return document.getElementById (base) ? base + "-" + ++this.dialogCount : base;
    }

    /** Closes a dialog made here and removes it once its fade-out has run. */
    dismissAndRemove (overlay)
    {
        this.closeModal (overlay.id);
        setTimeout (() => overlay.remove(), REMOVE_DELAY_MS);
    }

    /** A small dialog with a message box of the given type and one button that closes it. */
    showAlert (options = {})
    {
        const { title = "Alert", message = "", type = "info", buttonLabel = "OK" } = options;
        const kind = ["info", "success", "warning", "error"].includes (type) ? type : "info";
        const overlay = this.createModal ({
            title,
            size: "sm",
            buttons: [{ label: buttonLabel, action: "ok", primary: true }],
        });
        overlay.querySelector (".modal-body").append (this.alertBox (kind, message));

        const dismiss = () => this.dismissAndRemove (overlay);
        this.dismissers.set (overlay, dismiss);
        overlay.querySelector ("[data-modal-action='ok']").addEventListener ("click", dismiss);
        this.openModal (overlay.id);
        return overlay;
    }

    /** A small dialog asking a question; answers true for confirm, false for cancel, the close sign or Escape. */
    showConfirm (options = {})
    {
        const { title = "Confirm", message = "", confirmLabel = "OK", cancelLabel = "Cancel" } = options;
        return new Promise ((resolve) => {
            const overlay = this.createModal ({
                title,
                size: "sm",
                closeOnOverlayClick: false,
                buttons: [
                    { label: cancelLabel, action: "cancel" },
                    { label: confirmLabel, action: "confirm", primary: true },
                ],
            });
            overlay.querySelector (".modal-body").append (this.alertBox ("info", message));

            let answered = false;
            const answer = (result) => {
                if (answered)
                    return;
                answered = true;
                this.dismissAndRemove (overlay);
                resolve (result);
            };
            this.dismissers.set (overlay, () => answer (false));
            overlay.querySelector ("[data-modal-action='confirm']").addEventListener ("click", () => answer (true));
            overlay.querySelector ("[data-modal-action='cancel']").addEventListener ("click", () => answer (false));
            this.openModal (overlay.id);
        });
    }

    alertBox (kind, message)
    {
        const box = document.createElement ("div");
        box.className = "alert alert-" + kind;
        box.textContent = String (message);
        return box;
    }
}
