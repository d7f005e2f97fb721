#include "app/linux/application_title.h"

#include "os/path_parts.h"

namespace app {

QString ApplicationTitleFromFileName(const QString& program_path) {
  const QByteArray path = program_path.toUtf8();
  const QString name = QString::fromUtf8(os::FileNameOf(path.toStdString()));
  const QString stem = name.left(name.indexOf(u'.'));
  if (stem.isEmpty()) return stem;
  return stem.left(1) + stem.mid(1).toLower();
}

}  // namespace app
