/* The start-up baseline: the least a program can do to show one page with WebKitGTK, called
 * directly. One GTK window, one WebKitWebView with its own data folder, the address given as the
 * only argument. It runs until it is killed, as the browser does, so both are measured alike.
 *   bare_webview URL DATA_FOLDER */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    g_printerr("usage: bare_webview URL DATA_FOLDER\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  gchar* cache = g_build_filename(argv[2], "Cache", NULL);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", argv[2], "base-cache-directory", cache, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  g_object_unref(data);
  g_free(cache);
  return 0;
}
