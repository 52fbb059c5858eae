// Qt's file dialog, message box and pop-up menu behind the desktop's dialogs.
#include "platform/qt/QtImpl.h"

namespace platform {

namespace {

// Qt's own file dialog, so that it is a window of ours that the activation hook can
// place. It tells the desktop when it is first shown, after Qt has placed it.
class FileDialog final : public QFileDialog {
public:
    FileDialog(QWidget* parent, std::int32_t handle, bool createPrompt)
        : QFileDialog(parent), handle_(handle), createPrompt_(createPrompt) {
        setOption(QFileDialog::DontUseNativeDialog);
    }

    // The name chosen after the create question, which Qt itself would refuse.
    QString created;

protected:
    void showEvent(QShowEvent* e) override {
        QFileDialog::showEvent(e);
        if (activated_) return;
        activated_ = true;
        Desktop::get().activating(handle_);
    }

    void accept() override {
        if (createPrompt_) {
            const QStringList files = selectedFiles();
            if (files.size() == 1) {
                const QFileInfo info(files.front());
                if (!info.exists() && info.absoluteDir().exists()) {
                    const auto yes = QMessageBox::question(
                        this, windowTitle(),
                        QStringLiteral("%1 does not exist.\nCreate the file?").arg(info.fileName()));
                    if (yes != QMessageBox::Yes) return;
                    created = info.absoluteFilePath();
                    QDialog::accept();
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    std::int32_t handle_;
    bool createPrompt_;
    bool activated_ = false;
};

// "Caption\0*.a;*.b\0..." as Qt's "Caption (*.a *.b)". The caption is shown as it is:
// the details Qt would show are hidden, so Qt names the chosen one by its caption.
struct NameFilters {
    // suffixes: the extension of each filter's first pattern when it is a plain "*.ext".
    QStringList filters, captions, suffixes;
    int indexOf(const QString& shown) const {
        for (int i = 0; i < filters.size(); ++i)
            if (shown == filters[i] || shown == captions[i]) return i;
        return -1;
    }
};

// Windows matches filter patterns without regard to case; so that "*.plk" also finds
// "song.Plk", every letter of a pattern matches either case.
QString anyCase(const QString& pattern) {
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

NameFilters nameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < filter.size();) {
        const std::size_t nul = std::min(filter.find('\0', at), filter.size());
        parts.push_back(filter.substr(at, nul - at));
        at = nul + 1;
    }
    NameFilters f;
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) {
        QString patterns =
            anyCase(toQString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')).simplified());
        f.filters.push_back(toQString(parts[i]) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
        f.captions.push_back(toQString(parts[i]).trimmed());
        const QString first = toQString(parts[i + 1]).section(QLatin1Char(';'), 0, 0).trimmed();
        const QString ext = first.startsWith(QStringLiteral("*.")) ? first.mid(2) : QString();
        const bool plain = !ext.isEmpty() && std::all_of(ext.begin(), ext.end(), [](QChar c) { return c.isLetterOrNumber(); });
        f.suffixes.push_back(plain ? ext : QString());
    }
    return f;
}

}  // namespace

void QtBackend::messageBox(const std::string& text) {
    if (Desktop::get().ended()) return;
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), toQString(text),
                    QMessageBox::Ok);
    box.exec();
}

namespace {
void fillMenu(QMenu& menu, const MenuItem& item, std::map<QAction*, const MenuItem*>& actions) {
    for (const MenuItem& child : item.children) {
        if (child.children.empty()) {
            actions[menu.addAction(toQString(child.caption))] = &child;
        } else {
            QMenu* sub = menu.addMenu(toQString(child.caption));
            fillMenu(*sub, child, actions);
        }
    }
}
}  // namespace

const MenuItem* QtBackend::popupMenu(const MenuItem& root, int sx, int sy) {
    if (Desktop::get().ended()) return nullptr;
    QMenu menu;
    std::map<QAction*, const MenuItem*> actions;
    fillMenu(menu, root, actions);
    QAction* chosen = menu.exec(QPoint(sx, sy));
    auto it = actions.find(chosen);
    return it == actions.end() ? nullptr : it->second;
}

FileDialogAnswer QtBackend::fileDialog(const FileDialogRequest& request) {
    Desktop& d = Desktop::get();
    if (d.ended()) return {};
    // The owner's OS window, or that of the window it is composed into.
    QWidget* parent = nullptr;
    for (Window* w = d.windowByHandle(request.owner); w && !parent; w = w->owner()) {
        auto it = impl_->widgets.find(w);
        if (it != impl_->widgets.end()) parent = it->second;
    }
    const std::int32_t handle = Desktop::newHandle();
    FileDialog dialog(parent, handle, request.createPrompt);
    impl_->dialogs[handle] = &dialog;
    struct Forget {
        Impl& impl;
        std::int32_t handle;
        ~Forget() { impl.dialogs.erase(handle); }
    } forget{*impl_, handle};

    dialog.setWindowTitle(toQString(request.title));
    // Modal to its owner only, and the desktop drops the owner's input itself: Qt's
    // window modality would block the owner's owned windows too (the wheel and its
    // overlays stay transient children of the panel), and exec() would block all.
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save          ? QFileDialog::AnyFile
                       : request.multiSelect ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const NameFilters named = nameFilters(request.filter);
    const QStringList& filters = named.filters;
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex : 1;
        dialog.selectNameFilter(filters[index - 1]);
    }
    // A name saved without an extension takes the one of the file type shown, as the
    // user sees it in the dialog, so the open dialog's filter finds it again; only a
    // type without a plain extension falls back to the default extension.
    const QString fallback = toQString(request.defaultExt);
    auto suffixFor = [&named, fallback](const QString& shown) {
        const int i = named.indexOf(shown);
        return i >= 0 && !named.suffixes[i].isEmpty() ? named.suffixes[i] : fallback;
    };
    dialog.setDefaultSuffix(suffixFor(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixFor](const QString& shown) { dialog.setDefaultSuffix(suffixFor(shown)); });
    const std::string folder = request.shownFolder(), name = request.shownName();
    if (!folder.empty()) dialog.setDirectory(toQString(folder));
    if (!name.empty()) dialog.selectFile(toQString(name));

    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
    const int result = dialog.result();
    FileDialogAnswer answer;
    if (result != QDialog::Accepted || d.ended()) return answer;
    const QStringList files = dialog.created.isEmpty() ? dialog.selectedFiles() : QStringList{dialog.created};
    for (const QString& f : files) answer.paths.push_back(QFileInfo(f).absoluteFilePath().toStdString());
    answer.chosen = !answer.paths.empty();
    const int chosenFilter = named.indexOf(dialog.selectedNameFilter());
    answer.filterIndex = chosenFilter >= 0 ? chosenFilter + 1 : (filters.isEmpty() ? 0 : 1);
    return answer;
}

std::optional<ScreenRect> QtBackend::windowRect(std::int32_t handle) const {
    auto it = impl_->dialogs.find(handle);
    if (it == impl_->dialogs.end() || !it->second) return std::nullopt;
    const QRect r = it->second->frameGeometry();
    return ScreenRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

bool QtBackend::moveWindow(std::int32_t handle, int x, int y) {
    auto it = impl_->dialogs.find(handle);
    if (it == impl_->dialogs.end() || !it->second) return false;
    it->second->move(x, y);
    return true;
}

}  // namespace platform
