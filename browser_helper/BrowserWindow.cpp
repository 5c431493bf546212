#include "BrowserWindow.h"

#include "BridgeNames.h"
#include "FrameWriter.h"

#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

#include <cstring>
#include <string_view>

// Last: X11's macros must not reach the headers above.
#include <X11/Xlib.h>

using quodl::BridgeNames;
using quodl::FrameType;
using quodl::FrameWriter;

namespace
{
    struct PendingEvaluation
    {
        HostLink* link;
        std::uint32_t id;
    };

    bool startsWith (std::string_view text, std::string_view prefix)
    {
        return text.substr (0, prefix.size()) == prefix;
    }

    // How long after a press in the page the focus is kept there: the host's
    // answer to its window manager comes within a few milliseconds, later on
    // a busy machine.
    constexpr gint64 keepFocusMicroseconds = 500000;

    // The window just below the root that holds window: the top-level window
    // (or the window manager's frame around it).
    Window topLevelOf (Display* display, Window window)
    {
        for (int depth = 0; window != 0 && depth < 64; ++depth)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                return window;
            window = parent;
        }
        return 0;
    }
}

BrowserWindow::BrowserWindow (HostLink& linkToComponent)
    : link (linkToComponent)
{
    // Nothing the page stores outlives the window: settings go through the host.
    context = webkit_web_context_new_ephemeral();
    // Every resource comes from the component each time it is asked for.
    webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme (context, BridgeNames::scheme, onSchemeRequest, this, nullptr);
    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, BridgeNames::scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, BridgeNames::scheme);

    content = webkit_user_content_manager_new();
    const auto signal = std::string ("script-message-received::") + BridgeNames::messageHandler;
    g_signal_connect (content, signal.c_str(), G_CALLBACK (onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler (content, BridgeNames::messageHandler);

    auto* settings = webkit_settings_new_with_settings ("enable-developer-extras", FALSE,
                                                        "javascript-can-open-windows-automatically", FALSE,
                                                        "enable-back-forward-navigation-gestures", FALSE,
                                                        // Software drawing: 40 MiB less, and no GPU driver in an embedded window.
                                                        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
                                                        nullptr);

    view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW,
                                          "web-context", context,
                                          "user-content-manager", content,
                                          "settings", settings,
                                          nullptr));
    g_object_unref (settings);

    g_signal_connect (view, "decide-policy", G_CALLBACK (onDecidePolicy), this);
    g_signal_connect (view, "create", G_CALLBACK (onCreate), this);
    g_signal_connect (view, "context-menu", G_CALLBACK (onContextMenu), this);
    g_signal_connect (view, "load-changed", G_CALLBACK (onLoadChanged), this);
    g_signal_connect (view, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), this);
    // After the view's own handler: it lets a key through only when the page did not handle it.
    g_signal_connect_after (view, "key-press-event", G_CALLBACK (onKeyPressNotHandled), this);
    g_signal_connect (view, "key-release-event", G_CALLBACK (onKeyRelease), this);
    g_signal_connect (view, "button-press-event", G_CALLBACK (onButtonPress), this);

    plug = gtk_plug_new (0);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));
    // The component decides when the window goes; an embedder going away only hides it.
    g_signal_connect (plug, "delete-event", G_CALLBACK (gtk_widget_hide_on_delete), nullptr);
    gtk_widget_show_all (plug);
    gtk_widget_grab_focus (GTK_WIDGET (view));
    watchFocus();

    link.send (FrameWriter (FrameType::ready).u64 (gtk_plug_get_id (GTK_PLUG (plug))).finish());
}

BrowserWindow::~BrowserWindow()
{
    gdk_window_remove_filter (gtk_widget_get_window (plug), onPlugEvent, this);
    gtk_widget_destroy (plug);
    if (backgroundStyle != nullptr)
        g_object_unref (backgroundStyle);
    g_object_unref (content);
    g_object_unref (context);
}

void BrowserWindow::handleFrame (const quodl::Frame& frame)
{
    quodl::FrameReader reader (frame);

    switch (frame.type)
    {
        case FrameType::init:
            initialise (reader);
            break;

        case FrameType::load:
            if (const auto url = reader.text(); url.has_value() && initialised)
                webkit_web_view_load_uri (view, std::string (*url).c_str());
            break;

        case FrameType::navigate:
            if (const auto op = reader.u8(); op.has_value() && initialised)
                navigate (static_cast<quodl::NavigationOp> (*op));
            break;

        case FrameType::evaluate:
            evaluate (reader);
            break;

        case FrameType::resourceAnswer:
            answerResource (reader);
            break;

        case FrameType::show:
            gtk_widget_show (plug);
            break;

        case FrameType::hide:
            gtk_widget_hide (plug);
            break;

        case FrameType::releasePointer:
            if (const auto id = reader.u32(); id.has_value())
                releasePointer (*id);
            break;

        case FrameType::background:
            if (const auto argb = reader.u32(); argb.has_value())
                setBackground (*argb);
            break;

        case FrameType::zoom:
            // WebKit's page zoom: the page re-laid out and drawn at the scale, its events in its own pixels.
            if (const auto percent = reader.u32(); percent.has_value() && *percent >= 25 && *percent <= 400)
                webkit_web_view_set_zoom_level (view, static_cast<double> (*percent) / 100.0);
            break;

        default:
            break; // quit arrives as the socket's end; anything else is not for the helper
    }
}

void BrowserWindow::initialise (quodl::FrameReader& reader)
{
    const auto origin = reader.text();
    const auto userAgent = reader.text();
    const auto count = reader.u32();
    if (initialised || ! origin.has_value() || ! userAgent.has_value() || ! count.has_value())
        return;

    allowedOrigin = std::string (*origin);

    if (! userAgent->empty())
        webkit_settings_set_user_agent (webkit_web_view_get_settings (view), std::string (*userAgent).c_str());

    for (std::uint32_t i = 0; i < *count; ++i)
    {
        const auto source = reader.text();
        if (! source.has_value())
            break;

        // Top frame only, before any of the page's own scripts.
        auto* script = webkit_user_script_new (std::string (*source).c_str(),
                                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               nullptr, nullptr);
        webkit_user_content_manager_add_script (content, script);
        webkit_user_script_unref (script);
    }

    initialised = true;
}

void BrowserWindow::evaluate (quodl::FrameReader& reader)
{
    const auto id = reader.u32();
    const auto script = reader.text();
    if (! id.has_value() || ! script.has_value() || ! initialised)
        return;

    const auto wantsReply = *id != 0;
    webkit_web_view_evaluate_javascript (view, script->data(), static_cast<gssize> (script->size()),
                                         nullptr, nullptr, nullptr,
                                         wantsReply ? onEvaluated : nullptr,
                                         wantsReply ? new PendingEvaluation { &link, *id } : nullptr);
}

void BrowserWindow::answerResource (quodl::FrameReader& reader)
{
    const auto id = reader.u32();
    const auto found = reader.u8();
    const auto mimeType = reader.text();
    const auto data = reader.text();
    if (! id.has_value() || ! found.has_value() || ! mimeType.has_value() || ! data.has_value())
        return;

    resources.answer (*id, *found != 0, *mimeType, *data, allowedOrigin);
}

void BrowserWindow::navigate (quodl::NavigationOp op)
{
    switch (op)
    {
        case quodl::NavigationOp::stop: webkit_web_view_stop_loading (view); break;
        case quodl::NavigationOp::back: webkit_web_view_go_back (view); break;
        case quodl::NavigationOp::forward: webkit_web_view_go_forward (view); break;
        case quodl::NavigationOp::reload: webkit_web_view_reload (view); break;
        default: break;
    }
}

// A button pressed in the page gives this process an implicit grab of the
// pointer until it goes up; nothing else on the display can grab it meanwhile,
// as a drag started by the component must. The page hears no release: to it,
// the pointer left while the button was down.
void BrowserWindow::releasePointer (std::uint32_t requestId)
{
    auto* display = gtk_widget_get_display (plug);
    gdk_seat_ungrab (gdk_display_get_default_seat (display));
    gdk_display_sync (display); // the X server has dropped the grab before the component hears of it
    link.send (FrameWriter (FrameType::pointerReleased).u32 (requestId).finish());
}

// The window's own background from its first frame, and the view's under a
// page that paints none (a blank one): the theme's, never GTK's or WebKit's
// white.
void BrowserWindow::setBackground (std::uint32_t argb)
{
    const auto channel = [argb] (int shift) { return static_cast<double> ((argb >> shift) & 0xff) / 255.0; };
    const GdkRGBA colour { channel (16), channel (8), channel (0), channel (24) };
    webkit_web_view_set_background_color (view, &colour);

    if (backgroundStyle == nullptr)
    {
        backgroundStyle = gtk_css_provider_new();
        gtk_style_context_add_provider (gtk_widget_get_style_context (plug), GTK_STYLE_PROVIDER (backgroundStyle),
                                        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }

    // The alpha written without the locale's decimal comma, which CSS would not read.
    gchar alpha[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd (alpha, sizeof (alpha), "%.3f", channel (24));
    auto* css = g_strdup_printf ("window { background-color: rgba(%u, %u, %u, %s); }", (argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, alpha);
    gtk_css_provider_load_from_data (backgroundStyle, css, -1, nullptr);
    g_free (css);
}

bool BrowserWindow::mayNavigateTo (const char* uri) const
{
    if (uri == nullptr)
        return false;

    const std::string_view target (uri);
    const std::string_view root (BridgeNames::resourceRoot);

    return startsWith (target, root)
        || target == root.substr (0, root.size() - 1)
        || target == "about:blank"
        || (! allowedOrigin.empty() && startsWith (target, allowedOrigin));
}

void BrowserWindow::sendKey (const Key& key, bool pressed)
{
    link.send (FrameWriter (FrameType::keyEvent)
                   .u8 (pressed ? 1 : 0)
                   .u32 (key.keyval)
                   .u32 (key.keycode)
                   .u32 (key.state)
                   .u32 (key.time)
                   .finish());
}

void BrowserWindow::onSchemeRequest (WebKitURISchemeRequest* request, gpointer self)
{
    auto& window = *static_cast<BrowserWindow*> (self);

    // Only the resource root's host is served; juce://anything-else is not ours.
    const std::string_view uri (webkit_uri_scheme_request_get_uri (request));
    const std::string_view root (BridgeNames::resourceRoot);
    if (! startsWith (uri, root.substr (0, root.size() - 1)))
    {
        ResourceRequests::finishNotFound (request);
        return;
    }

    const auto* path = webkit_uri_scheme_request_get_path (request);
    const auto id = window.resources.add (request);
    window.link.send (FrameWriter (FrameType::resourceRequest).u32 (id).text (path != nullptr ? path : "/").finish());
}

void BrowserWindow::onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    auto* value = webkit_javascript_result_get_js_value (result);
    if (! jsc_value_is_string (value))
        return; // the page posts text only

    auto* text = jsc_value_to_string (value);
    static_cast<BrowserWindow*> (self)->link.send (FrameWriter (FrameType::pageMessage).text (text).finish());
    g_free (text);
}

gboolean BrowserWindow::onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        auto* action = webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        const auto* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));
        if (! static_cast<BrowserWindow*> (self)->mayNavigateTo (uri))
        {
            webkit_policy_decision_ignore (decision);
            return TRUE;
        }
    }

    return FALSE; // WebKit's own decision
}

GtkWidget* BrowserWindow::onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr; // no new windows
}

gboolean BrowserWindow::onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return TRUE; // a plug-in window has no browser menu
}

void BrowserWindow::onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    if (event != WEBKIT_LOAD_COMMITTED && event != WEBKIT_LOAD_FINISHED)
        return;

    const auto stage = event == WEBKIT_LOAD_COMMITTED ? quodl::LoadStage::committed : quodl::LoadStage::finished;
    const auto* uri = webkit_web_view_get_uri (view);
    static_cast<BrowserWindow*> (self)->link.send (FrameWriter (FrameType::pageLoad)
                                                       .u8 (static_cast<std::uint8_t> (stage))
                                                       .text (uri != nullptr ? uri : "")
                                                       .finish());
}

void BrowserWindow::onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    const char* text = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "The page ran out of memory."
                                                                          : "The page's process ended unexpectedly.";
    static_cast<BrowserWindow*> (self)->link.send (FrameWriter (FrameType::webViewFailed).text (text).finish());
}

gboolean BrowserWindow::onKeyPressNotHandled (GtkWidget*, GdkEventKey* event, gpointer self)
{
    auto& window = *static_cast<BrowserWindow*> (self);
    window.sendKey (keyOf (*event), true);

    // A busy page answers late: the key may have been released meanwhile. A
    // release from before this press belonged to one the page took.
    const auto early = window.earlyReleases.find (event->hardware_keycode);
    const auto releasedSince = early != window.earlyReleases.end() && static_cast<gint32> (early->second.time - event->time) >= 0;
    if (releasedSince)
        window.sendKey (early->second, false);
    else
        window.keysPassedOn.insert (event->hardware_keycode);
    if (early != window.earlyReleases.end())
        window.earlyReleases.erase (early);

    return TRUE; // the host has it now; no GTK key binding may act on it as well
}

gboolean BrowserWindow::onKeyRelease (GtkWidget*, GdkEventKey* event, gpointer self)
{
    // WebKit never hands back a release, so one follows every press that went to the host.
    auto& window = *static_cast<BrowserWindow*> (self);
    if (window.keysPassedOn.erase (event->hardware_keycode) > 0)
        window.sendKey (keyOf (*event), false);
    else
        window.earlyReleases[event->hardware_keycode] = keyOf (*event); // the page may not have answered its press yet
    return FALSE;
}

void BrowserWindow::onEvaluated (GObject* source, GAsyncResult* result, gpointer pendingEvaluation)
{
    const auto* pending = static_cast<PendingEvaluation*> (pendingEvaluation);
    GError* error = nullptr;
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), result, &error);

    FrameWriter reply (FrameType::evaluationResult);
    reply.u32 (pending->id);

    if (value == nullptr)
    {
        reply.u8 (static_cast<std::uint8_t> (quodl::EvaluationStatus::exception))
            .text (error != nullptr && error->message != nullptr ? error->message : "");
    }
    else if (jsc_value_is_undefined (value))
    {
        reply.u8 (static_cast<std::uint8_t> (quodl::EvaluationStatus::ok)).text ("null");
    }
    else if (auto* json = jsc_value_to_json (value, 0))
    {
        reply.u8 (static_cast<std::uint8_t> (quodl::EvaluationStatus::ok)).text (json);
        g_free (json);
    }
    else
    {
        reply.u8 (static_cast<std::uint8_t> (quodl::EvaluationStatus::unsupportedResult)).text ("The result cannot be written as JSON.");
    }

    if (value != nullptr)
        g_object_unref (value);
    if (error != nullptr)
        g_error_free (error);

    pending->link->send (reply.finish());
    delete pending;
}

gboolean BrowserWindow::onButtonPress (GtkWidget*, GdkEventButton*, gpointer self)
{
    auto& window = *static_cast<BrowserWindow*> (self);
    window.keepFocusUntil = g_get_monotonic_time() + keepFocusMicroseconds;
    window.takeFocus();
    return FALSE; // the page handles the press as usual
}

GdkFilterReturn BrowserWindow::onPlugEvent (GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto& window = *static_cast<BrowserWindow*> (self);
    const auto& event = *static_cast<const XEvent*> (xevent);

    // Focus moving within the plug, or to and from the pointer's window, is not a loss.
    if (event.type == FocusOut && event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer
        && g_get_monotonic_time() < window.keepFocusUntil && window.focusIsElsewhereInTheSameWindow())
        window.takeFocus();

    return GDK_FILTER_CONTINUE;
}

void BrowserWindow::watchFocus()
{
    auto* gdkWindow = gtk_widget_get_window (plug);
    if (gdkWindow == nullptr || ! GDK_IS_X11_WINDOW (gdkWindow))
        return;

    // GTK leaves the plug's focus to the embedding protocol and does not ask for these.
    auto* display = GDK_DISPLAY_XDISPLAY (gtk_widget_get_display (plug));
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, GDK_WINDOW_XID (gdkWindow), &attributes) != 0)
        XSelectInput (display, GDK_WINDOW_XID (gdkWindow), attributes.your_event_mask | FocusChangeMask);
    gdk_window_add_filter (gdkWindow, onPlugEvent, this);
}

void BrowserWindow::takeFocus()
{
    auto* gdkWindow = gtk_widget_get_window (plug);
    if (gdkWindow == nullptr || ! GDK_IS_X11_WINDOW (gdkWindow))
        return;

    auto* display = GDK_DISPLAY_XDISPLAY (gtk_widget_get_display (plug));
    gdk_x11_display_error_trap_push (gtk_widget_get_display (plug)); // the embedder may be gone meanwhile
    XSetInputFocus (display, GDK_WINDOW_XID (gdkWindow), RevertToParent, CurrentTime);
    XFlush (display);
    gdk_x11_display_error_trap_pop_ignored (gtk_widget_get_display (plug));
}

bool BrowserWindow::focusIsElsewhereInTheSameWindow() const
{
    auto* gdkWindow = gtk_widget_get_window (plug);
    if (gdkWindow == nullptr || ! GDK_IS_X11_WINDOW (gdkWindow))
        return false;

    auto* display = GDK_DISPLAY_XDISPLAY (gtk_widget_get_display (plug));
    gdk_x11_display_error_trap_push (gtk_widget_get_display (plug));
    Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    const auto plugWindow = GDK_WINDOW_XID (gdkWindow);
    const auto sameWindow = focus != None && focus != PointerRoot && focus != plugWindow
                         && topLevelOf (display, focus) == topLevelOf (display, plugWindow);
    gdk_x11_display_error_trap_pop_ignored (gtk_widget_get_display (plug));
    return sameWindow;
}
