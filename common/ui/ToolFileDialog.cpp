/*
 * Picks one of the tool's own files with Qt's file dialog. The dialog's list passes through
 * ToolFileFilter, a proxy model that keeps every folder and keeps only the files ChooserAccepts
 * allows for the prefix. ChooseToolFile builds the dialog, installs the filter as a child of the
 * dialog, runs it modally, and returns the first selected path or an empty string.
 */
#include "common/ui/ToolFileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>

#include "common/TaggedFile.h"

namespace mzt::common {

ToolFileFilter::ToolFileFilter(QString prefix, QObject* parent)
    : QSortFilterProxyModel(parent), prefix_(std::move(prefix)) {}

// With a file-system source, folders always pass so the user can still navigate. The bare file
// name is then tested instead of the display text. The name is encoded in the local 8-bit encoding
// and the prefix in Latin-1 before ChooserAccepts compares them.
bool ToolFileFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    QString name = index.data(Qt::DisplayRole).toString();
    if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel())) {
        if (files->isDir(index)) {
            return true;
        }
        name = files->fileName(index);
    }
    const QByteArray local = name.toLocal8Bit();
    const QByteArray prefix = prefix_.toLatin1();
    return ChooserAccepts(std::string_view(local.constData(), static_cast<size_t>(local.size())),
                          std::string_view(prefix.constData(), static_cast<size_t>(prefix.size())));
}

QString ChooseToolFile(QWidget* parent, const QString& title, const QString& folder,
                       const QString& prefix) {
    QFileDialog dialog(parent, title, folder);
    // The filter model needs Qt's own dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromLatin1(kTextFileFilter.data(),
                                             static_cast<qsizetype>(kTextFileFilter.size())));
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // The dialog is the proxy's parent and frees it.
    dialog.setProxyModel(new ToolFileFilter(prefix, &dialog));
    // An accepted dialog with no selection counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace mzt::common
