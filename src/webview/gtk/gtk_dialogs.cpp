/*
 * Shows file choosers and message boxes for callers on any thread. Each public method wraps
 * run_chooser or run_message in a function that on_ui_and_wait runs on the UI thread, and blocks
 * until the user has answered. The functions capture the caller's arguments by reference, which
 * works because the caller stays in the call until they have run. A cancelled chooser gives an
 * empty list, which the single-path methods turn into an empty optional.
 */
#include <future>
#include <memory>

#include "webview/gtk/gtk_host.h"
#include "webview/gtk/gtk_host_impl.h"

// The host's native dialogs: each runs on the UI thread while the calling thread waits for the
// answer.
namespace pellix::webview::gtk {

template <class F>
auto GtkHost::on_ui_and_wait(F function) -> decltype(function()) {
    using R = decltype(function());
    // A caller already on the UI thread runs the function directly; if it queued the function and
    // waited, it would block the very loop that has to run it.
    if (std::this_thread::get_id() == impl_->ui_thread) return function();
    // A packaged_task can only be moved, while a lambda holding a shared pointer to it can be
    // copied, as std::function requires.
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(function));
    auto future = task->get_future();
    // When the queue refuses the work nobody would ever fulfil the future, so the caller gets a
    // default value: an empty list, or 0, which confirm reads as no because it is not
    // GTK_RESPONSE_OK.
    if (!impl_->queue->post([task] { (*task)(); })) return R{};
    return future.get();
}

namespace {

void free_file_names(GSList* names) {
    g_slist_free_full(names, g_free);
}

std::vector<std::filesystem::path> run_chooser(GtkWindow* parent, GtkFileChooserAction action,
                                               const FileDialogOptions& options, bool multiple) {
    std::vector<std::filesystem::path> chosen;
    const bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    // The caller owns the native chooser, unlike a GTK widget window, so adopt drops it on return.
    const auto dialog = adopt(gtk_file_chooser_native_new(options.title.c_str(), parent, action,
                                                          saving ? "_Save" : "_Open", "_Cancel"));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    if (saving) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!options.suggested_name.empty())
            gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
    }
    if (options.folder) gtk_file_chooser_set_current_folder(chooser, options.folder->c_str());
    for (const FileFilter& f : options.filters) {
        // The chooser takes the new filter over.
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const std::string& pattern : f.patterns)
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    // The call runs a nested main loop, so other UI work and signals go on while the dialog is
    // open.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) == GTK_RESPONSE_ACCEPT) {
        // Both the list and each name in it belong to the caller, hence the release function that
        // frees the two together.
        const GOwned<GSList, free_file_names> files(gtk_file_chooser_get_filenames(chooser));
        for (GSList* item = files.get(); item != nullptr; item = item->next)
            chosen.emplace_back(static_cast<const char*>(item->data));
    }
    return chosen;
}

}  // namespace

std::optional<std::filesystem::path> GtkHost::pick_file(const FileDialogOptions& options) {
    auto files = on_ui_and_wait(
        [&] { return run_chooser(impl_->parent_window(), GTK_FILE_CHOOSER_ACTION_OPEN, options, false); });
    if (files.empty()) return std::nullopt;
    return files.front();
}

std::vector<std::filesystem::path> GtkHost::pick_files(const FileDialogOptions& options) {
    return on_ui_and_wait(
        [&] { return run_chooser(impl_->parent_window(), GTK_FILE_CHOOSER_ACTION_OPEN, options, true); });
}

std::optional<std::filesystem::path> GtkHost::pick_folder(const FileDialogOptions& options) {
    auto files = on_ui_and_wait([&] {
        return run_chooser(impl_->parent_window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options, false);
    });
    if (files.empty()) return std::nullopt;
    return files.front();
}

std::optional<std::filesystem::path> GtkHost::save_file(const FileDialogOptions& options) {
    auto files = on_ui_and_wait(
        [&] { return run_chooser(impl_->parent_window(), GTK_FILE_CHOOSER_ACTION_SAVE, options, false); });
    if (files.empty()) return std::nullopt;
    return files.front();
}

namespace {

int run_message(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, std::string_view title,
                std::string_view text) {
    // The text is passed as an argument to "%s" because GTK takes a printf format here, and a
    // percent sign in the text would otherwise be read as a directive.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", std::string(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), std::string(title).c_str());
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    // GTK keeps its own reference to a top-level window, so the dialog stays until it is destroyed
    // explicitly.
    gtk_widget_destroy(dialog);
    return response;
}

}  // namespace

void GtkHost::message(std::string_view title, std::string_view text) {
    on_ui_and_wait(
        [&] { return run_message(impl_->parent_window(), GTK_MESSAGE_INFO, GTK_BUTTONS_OK, title, text); });
}

bool GtkHost::confirm(std::string_view title, std::string_view text) {
    return on_ui_and_wait([&] {
               return run_message(impl_->parent_window(), GTK_MESSAGE_WARNING, GTK_BUTTONS_OK_CANCEL, title,
                                  text);
           }) == GTK_RESPONSE_OK;
}

}  // namespace pellix::webview::gtk
