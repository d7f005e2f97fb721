#include <QString>

#include "toolkit/application_title.h"

namespace toolkit {

std::string LowerCasedAfterFirst(std::string_view text) {
  const QString characters = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  return (characters.left(1) + characters.mid(1).toLower()).toStdString();
}

}  // namespace toolkit
