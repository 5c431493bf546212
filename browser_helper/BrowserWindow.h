#pragma once

#include "FrameReader.h"
#include "HostLink.h"
#include "ResourceRequests.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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
    bool mayNavigateTo (const char* uri) const;
    void sendKey (const GdkEventKey& event, bool pressed);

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

    HostLink& link;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    ResourceRequests resources;
    std::string allowedOrigin;
    std::set<guint16> keysPassedOn; // presses reported as unhandled, whose releases follow them
    bool initialised = false;
};
