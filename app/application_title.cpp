#include "app/application_title.h"

namespace app {

QString ApplicationTitleFromFileName(const QString& program_path) {
  const QString name = program_path.mid(program_path.lastIndexOf(u'/') + 1);
  const QString stem = name.left(name.indexOf(u'.'));
  if (stem.isEmpty()) return stem;
  return stem.left(1) + stem.mid(1).toLower();
}

}  // namespace app
