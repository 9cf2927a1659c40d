#pragma once
// Names of GTK and WebKit types for headers that only pass pointers along, so that nothing outside
// src/platform needs the toolkit's headers.

extern "C" {
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
}
