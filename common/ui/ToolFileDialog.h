// File chooser for the tool's own files: starts in the type's folder and
// lists only files named <prefix>_*.txt (prefix and extension in any case).
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class QWidget;

namespace mzt::common {

// Hides files whose names fail ChooserAccepts; folders stay visible.
class ToolFileFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit ToolFileFilter(QString prefix, QObject* parent = nullptr);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    QString prefix_;
};

// Modal dialog; the chosen file's full path, or "" when cancelled.
QString ChooseToolFile(QWidget* parent, const QString& title, const QString& folder,
                       const QString& prefix);

}  // namespace mzt::common
