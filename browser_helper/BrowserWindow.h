#pragma once

#include "FrameReader.h"
#include "HostLink.h"
#include "ResourceRequests.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <string>

// The web view in a GtkPlug, driven by the component's frames: scripts,
// loads, evaluations, resources, visibility. It keeps the page inside the
// resource root, refuses new windows and reports the keys the page left
// unhandled. Main-loop thread only.
class BrowserWindow
{
public:
    explicit BrowserWindow (HostLink& linkToComponent);
    ~BrowserWindow();

    BrowserWindow (const BrowserWindow&) = delete;
    BrowserWindow& operator= (const BrowserWindow&) = delete;

    void handleFrame (const quodl::Frame& frame);

private:
    void initialise (quodl::FrameReader& reader);
    void evaluate (quodl::FrameReader& reader);
    void answerResource (quodl::FrameReader& reader);
    void navigate (quodl::NavigationOp op);
    void releasePointer (std::uint32_t requestId);
    void setBackground (std::uint32_t argb);
    bool mayNavigateTo (const char* uri) const;
    // The fields of a key event that the component hands on.
    struct Key
    {
        guint keyval = 0;
        guint16 keycode = 0;
        guint state = 0;
        guint32 time = 0;
    };

    void sendKey (const Key& key, bool pressed);
    static Key keyOf (const GdkEventKey& event) { return { event.keyval, event.hardware_keycode, event.state, event.time }; }

    static void onSchemeRequest (WebKitURISchemeRequest* request, gpointer self);
    static void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self);
    static GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
    static void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean onKeyPressNotHandled (GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean onKeyRelease (GtkWidget*, GdkEventKey* event, gpointer self);
    static void onEvaluated (GObject* source, GAsyncResult* result, gpointer pendingEvaluation);
    static gboolean onButtonPress (GtkWidget*, GdkEventButton*, gpointer self);
    static GdkFilterReturn onPlugEvent (GdkXEvent* xevent, GdkEvent*, gpointer self);

    // A click in the page leaves the keyboard focus in the page. The window
    // that holds the plug-in takes the focus on every click in it as well (its
    // window manager hands the focus to the host, which gives it to a window of
    // its own), racing the page's own request for it: every other click left
    // the focus, and the keys typed next, with the host. For a moment after a
    // press in the page the focus is taken back from any window of the same
    // top-level window; a click in another window still takes it away.
    void watchFocus();
    void takeFocus();
    bool focusIsElsewhereInTheSameWindow() const;
    gint64 keepFocusUntil = 0; // monotonic microseconds

    HostLink& link;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    GtkCssProvider* backgroundStyle = nullptr; // the plug's background, before the page paints
    ResourceRequests resources;
    std::string allowedOrigin;
    std::set<guint16> keysPassedOn; // presses reported as unhandled, whose releases follow them
    std::map<guint16, Key> earlyReleases; // releases that came before the page's answer to their press
    bool initialised = false;
};
