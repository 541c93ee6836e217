// pdfprobe fonts: the standard fonts and installed faces the engine settings find, one line each:
//   base NAME FILE                                   (FILE is "(none)" when nothing was found)
//   system NAME bold=0|1 italic=0|1 FILE FACE
#include <cstdio>
#include <memory>

#include "engine/document/PdfGlobalSettings.h"

int RunFontsCommand() {
  PdfGlobalSettings::AddUser();
  PdfGlobalSettings* settings = PdfGlobalSettings::Current();
  for (int32_t i = 0; i < PdfGlobalSettings::kStandardFontCount; ++i) {
    ByteString name(PdfGlobalSettings::StandardFontName(i));
    std::unique_ptr<ByteString> path = settings->LocateFontFile(&name);
    std::printf("base %s %s\n", name.GetData(), path ? path->GetData() : "(none)");
  }
  const PdfSystemFontList* fonts = settings->GetSystemFonts();
  for (int32_t i = 0; i < fonts->GetCount(); ++i) {
    const PdfSystemFontInfo* info = fonts->Get(i);
    std::printf("system %s bold=%d italic=%d %s %d\n", info->GetName()->GetData(), info->IsBold() ? 1 : 0,
                info->IsItalic() ? 1 : 0, info->GetPath()->GetData(), info->GetFontNumber());
  }
  PdfGlobalSettings::ReleaseUser();
  return 0;
}
