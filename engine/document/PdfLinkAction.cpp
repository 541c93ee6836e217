/*
 * Builds link actions from PDF action dictionaries and destinations. Parse picks a PdfLinkAction
 * subclass by the name under S and passes each candidate to Checked. Checked gives it to the
 * caller as an owned raw pointer, or drops it with a report when IsOk fails. File entries pass
 * through FileSpecToPath and ToWindowsPath, which turn them into Windows-style paths. MakeUri
 * completes relative URIs against the base URI.
 */
#include "engine/document/PdfLinkAction.h"

#include "engine/document/PdfArray.h"
#include "engine/document/PdfDictionary.h"
#include "engine/document/ReportError.h"

namespace {

// A URI without a scheme that starts with the host prefix is a web address.
constexpr char kHostPrefix[] = "www.";
// This is put in front of a URI that has no scheme and starts with the host prefix.
constexpr char kWebScheme[] = "http://";
// The first of these in a URI tells whether it starts with a scheme (a colon) or not.
constexpr char kUriSeparators[] = ":/";

// Drops action when it is not complete (reported); returns what is left.
PdfLinkAction* Checked(std::unique_ptr<PdfLinkAction> action) {
  // The caller owns the returned action, and the result is null when the action is incomplete.
  if (!action->IsOk()) {
    ReportError(1, -1, "incomplete link action of kind {0:d}", static_cast<int>(action->GetKind()));
    return nullptr;
  }
  return action.release();
}

std::unique_ptr<ByteString> CopyString(const PdfValue* value) {
  return value->IsString() ? std::make_unique<ByteString>(value->GetString()) : nullptr;
}

bool StartsWith(const ByteString* s, const char* prefix) {
  int32_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s->GetLength() || s->GetChar(i) != prefix[i]) return false;
  }
  return true;
}

// mailto:x has a scheme, and a/b:c does not because its '/' comes first. A URI with neither
// separator has none.
bool HasScheme(const ByteString* uri) {
  for (int32_t i = 0; i < uri->GetLength(); ++i) {
    const char c = uri->GetChar(i);
    if (c == kUriSeparators[0] || c == kUriSeparators[1]) return c == ':';
  }
  return false;
}

ByteString* MakeUri(const ByteString* uri, const ByteString* baseUri) {
  if (HasScheme(uri)) return new ByteString(uri);
  if (StartsWith(uri, kHostPrefix)) {
    auto web = std::make_unique<ByteString>(kWebScheme);
    web->Append(uri);
    return web.release();
  }
  // Without a base URI a relative URI is returned unchanged.
  if (!baseUri) return new ByteString(uri);
  auto full = std::make_unique<ByteString>(baseUri);
  const int32_t n = full->GetLength();
  // Exactly one '/' joins the base and the URI, so base root/dir with /page or with page gives
  // root/dir/page. A base ending in '/' or '?' gets nothing added, and an empty base gives /page.
  if (n == 0 || (full->GetChar(n - 1) != '/' && full->GetChar(n - 1) != '?')) full->AppendChar('/');
  const int32_t skip = uri->GetLength() > 0 && uri->GetChar(0) == '/' ? 1 : 0;
  full->AppendBytes(uri->GetData() + skip, uri->GetLength() - skip);
  return full.release();
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The PDF file-entry syntax as a Windows path.
ByteString* ToWindowsPath(const ByteString* fileSpec) {
  const char* s = fileSpec->GetData();
  const int32_t n = fileSpec->GetLength();
  auto path = std::make_unique<ByteString>();
  int32_t i = 0;
  // //srv/f gives \srv\f. /c/dir/f gives c:\dir\f, and /c gives c:. A longer first part followed
  // by an unescaped slash starts a share, so /srv/share gives \\srv\share, while /file gives
  // \file.
  if (n >= 2 && s[0] == '/' && s[1] == '/') {
    i = 1;  // the second slash becomes the one leading backslash
  } else if (n >= 2 && s[0] == '/' && IsAsciiLetter(s[1]) && (n == 2 || s[2] == '/')) {
    path->AppendChar(s[1])->AppendChar(':');
    i = 2;
  } else if (n >= 1 && s[0] == '/') {
    bool share = false;
    for (int32_t j = 2; j < n && !share; ++j) share = s[j] == '/' && s[j - 1] != '\\';
    path->AppendCString(share ? "\\\\" : "\\");
    i = 1;
  }
  for (; i < n; ++i) {
    // A backslash before a slash escapes it, so a\/b gives a/b; every other slash becomes a
    // backslash.
    if (s[i] == '\\' && i + 1 < n && s[i + 1] == '/') {
      path->AppendChar('/');
      ++i;
    } else {
      path->AppendChar(s[i] == '/' ? '\\' : s[i]);
    }
  }
  return path.release();
}

}  // namespace

void PdfLinkTarget::ReadTarget(const PdfValue* destination) {
  // A name or string becomes a named destination and an array becomes an explicit one. An array
  // that fails IsOk is dropped without a report and leaves the target unchanged.
  if (destination->IsName()) {
    namedDest_.reset(new ByteString(destination->GetName()));
  } else if (destination->IsString()) {
    namedDest_.reset(new ByteString(destination->GetString()));
  } else if (destination->IsArray()) {
    auto dest = std::make_unique<PdfLinkDest>(destination->GetArray());
    if (dest->IsOk()) dest_ = std::move(dest);
  } else {
    ReportError(1, -1, "link destination is a {0:s}", destination->KindName());
  }
}

PdfLinkAction* PdfLinkAction::FromDestination(const PdfValue* destination) {
  return Checked(std::make_unique<PdfLinkGoTo>(destination));
}

PdfLinkAction* PdfLinkAction::Parse(const PdfValue* action, const ByteString* baseUri) {
  PdfValue type;
  // Without a dictionary whose S is a name, the result is null and no action is built.
  if (!action->IsDictionary() || !action->GetDictionary()->Lookup("S", &type, 0)->IsName()) {
    ReportError(1, -1, "link action without a type");
    return nullptr;
  }
  PdfDictionary* dict = action->GetDictionary();
  PdfValue a, b;
  if (type.IsName("GoTo")) {
    return Checked(std::make_unique<PdfLinkGoTo>(dict->Lookup("D", &a, 0)));
  }
  if (type.IsName("GoToR")) {
    // A missing or unusable F gives a null file, which FileSpecToPath reports; IsOk decides
    // whether that leaves the action incomplete.
    std::unique_ptr<ByteString> file(FileSpecToPath(dict->Lookup("F", &a, 0)));
    return Checked(std::make_unique<PdfLinkGoToR>(std::move(file), dict->Lookup("D", &b, 0)));
  }
  if (type.IsName("Launch")) {
    std::unique_ptr<ByteString> file, parameters;
    // F takes precedence, and only the Win dictionary supplies parameters, from its P string.
    if (!dict->Lookup("F", &a, 0)->IsNull()) {
      file.reset(FileSpecToPath(&a));
    } else if (dict->Lookup("Win", &a, 0)->IsDictionary()) {
      file.reset(FileSpecToPath(a.GetDictionary()->Lookup("F", &b, 0)));
      parameters = CopyString(a.GetDictionary()->Lookup("P", &b, 0));
    }
    return Checked(std::make_unique<PdfLinkLaunch>(std::move(file), std::move(parameters)));
  }
  if (type.IsName("URI")) {
    std::unique_ptr<ByteString> uri;
    if (dict->Lookup("URI", &a, 0)->IsString()) uri.reset(MakeUri(a.GetString(), baseUri));
    return Checked(std::make_unique<PdfLinkUri>(std::move(uri)));
  }
  if (type.IsName("Named")) {
    std::unique_ptr<ByteString> name;
    if (dict->Lookup("N", &a, 0)->IsName()) name = std::make_unique<ByteString>(a.GetName());
    return Checked(std::make_unique<PdfLinkNamed>(std::move(name)));
  }
  if (type.IsName("Movie")) {
    PdfRef annotation = {-1, -1};
    std::unique_ptr<ByteString> title;
    // The annotation is kept as an unresolved reference, and {-1, -1} marks that there is none.
    // The title is read only when no annotation reference is present.
    if (dict->LookupUnresolved("Annot", &a)->IsRef()) {
      annotation = a.GetRef();
    } else {
      title = CopyString(dict->Lookup("T", &b, 0));
    }
    return Checked(std::make_unique<PdfLinkMovie>(annotation, std::move(title)));
  }
  // Any other type becomes an unknown action that carries the type name.
  return Checked(std::make_unique<PdfLinkUnknown>(std::make_unique<ByteString>(type.GetName())));
}

ByteString* FileSpecToPath(const PdfValue* fileSpec) {
  PdfValue entry;
  const PdfValue* name = fileSpec;
  // In a dictionary the DOS string is preferred over F, and a plain string is used as it is.
  if (fileSpec->IsDictionary()) {
    name = fileSpec->GetDictionary()->Lookup("DOS", &entry, 0);
    if (!name->IsString()) name = fileSpec->GetDictionary()->Lookup("F", &entry, 0);
  }
  if (!name->IsString()) {
    ReportError(1, -1, "file entry without a file name");
    return nullptr;
  }
  // The caller owns the returned path; the result is null when no string file name is found.
  return ToWindowsPath(name->GetString());
}
