// The metadata core: trees, parsing and serialising, properties and the utilities.

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "XMPToolkit/XMPToolkitInternal.h"

namespace XMPToolkit {

using namespace Internal;

namespace {

// The result is a view into inText and lives no longer than that text. Text of nothing but blanks
// gives an empty view, which the parsers below refuse.
std::string_view Trimmed(std::string_view inText) {
  const char* blanks = " \t\r\n";
  size_t first = inText.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = inText.find_last_not_of(blanks);
  return inText.substr(first, last - first + 1);
}

// Folds ASCII letters only, by hand, so the locale has no say; other bytes must match exactly.
bool EqualsNoCase(std::string_view inLeft, std::string_view inRight) {
  if (inLeft.size() != inRight.size()) return false;
  for (size_t i = 0; i < inLeft.size(); ++i) {
    char l = inLeft[i], r = inRight[i];
    if (l >= 'A' && l <= 'Z') l = char(l - 'A' + 'a');
    if (r >= 'A' && r <= 'Z') r = char(r - 'A' + 'a');
    if (l != r) return false;
  }
  return true;
}

// Numbers go through to_chars/from_chars: the process locale never changes their notation.
std::string FormatFloat(double inValue) {
  // Infinity and NaN are refused here, before Meta_SetProperty_Float touches the tree; ParseFloat
  // would not read them back either.
  if (!std::isfinite(inValue)) Raise(kErrBadParam, "Number is not finite");
  // Fixed notation can be long: the largest double has 309 digits before the point, and the
  // tiniest ones need over 320 characters.
  char buffer[400];
  // Without a precision, to_chars writes enough digits for the text to read back as the same
  // double, and fixed keeps exponents out: 0.1 gives "0.1".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, inValue, std::chars_format::fixed);
  if (ec != std::errc()) Raise(kErrBadParam, "Number cannot be written");
  return std::string(buffer, end);
}

double ParseFloat(std::string_view inText) {
  std::string_view text = Trimmed(inText);
  // from_chars does not accept a leading plus sign, so one is removed first: "+1.5" reads as 1.5.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole trimmed text: "1.5mm" stops at the m and raises. from_chars
  // does read "inf" and "nan", hence the test for a finite value.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    Raise(kErrBadValue, "Invalid float string");
  return value;
}

// Reads an optional sign, then decimal digits or 0x and hexadecimal ones: "-0x10" gives -16. A
// leading zero does not mean octal, so "010" is ten.
XMP_Int32 ParseInt(std::string_view inText) {
  std::string_view text = Trimmed(inText);
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // At least one character must follow the prefix. A bare "0x" is left to the decimal reading,
  // which stops at the x and raises.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Being unsigned, the magnitude takes no sign of its own, so a second one, as in "--5", is an
  // error.
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The negative range reaches one further: "-2147483648" is accepted, "2147483648" raises.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      magnitude > (negative ? 2147483648ull : 2147483647ull))
    Raise(kErrBadValue, "Invalid integer string");
  // Negated in 64 bits, because 2147483648 does not fit XMP_Int32 until it is negative.
  return negative ? XMP_Int32(-int64_t(magnitude)) : XMP_Int32(magnitude);
}

// Takes "true" and "false" in any case, or "1" and "0"; other words, such as "yes", raise rather
// than count as false.
bool ParseBool(std::string_view inText) {
  std::string_view text = Trimmed(inText);
  if (EqualsNoCase(text, "true") || text == "1") return true;
  if (EqualsNoCase(text, "false") || text == "0") return false;
  Raise(kErrBadValue, "Invalid boolean string");
}

// The value of a typed look-up, or nothing when the property is absent.
std::optional<std::string> TypedText(__XMPMeta__* inMeta, const char* inSchema, const char* inName,
                                     XMP_OptionBits* outOptions) {
  RequireText(inSchema);
  RequireText(inName);
  std::string text;
  uint32_t options = 0;
  // Absence is an ordinary answer, kept apart from errors, and leaves outOptions untouched.
  if (!GetText(RequireMeta(inMeta)->mXmp, inSchema, inName, &text, &options)) return std::nullopt;
  if (outOptions) *outOptions = options;
  return text;
}

// The common write path of the text, struct field and number setters. inName may be a plain
// property name or a path from ComposeStructFieldPath.
void SetValue(__XMPMeta__* inMeta, const char* inSchema, const char* inName,
              const std::string& inValue, XMP_OptionBits inOptions) {
  RequireText(inSchema);
  RequireText(inName);
  SetText(RequireMeta(inMeta)->mXmp, inSchema, inName, inValue, inOptions);
}

// The common answer of the text look-ups: result 1 with the outputs filled, or result 0 with the
// outputs untouched when the property is absent. Each output pointer may be null.
void AnswerText(__XMPMeta__* inMeta, const char* inSchema, const char* inPath,
                XMP_StringPtr* outValue, XMP_StringLen* outLength, XMP_OptionBits* outOptions,
                ResultRecord* outResult) {
  std::string value;
  uint32_t options = 0;
  if (!GetText(RequireMeta(inMeta)->mXmp, inSchema, inPath, &value, &options)) {
    outResult->mInt32Result = 0;
    return;
  }
  // value ends with this function, so the caller is given the pointer that Hold answers, not one
  // into the local string.
  const char* held = Hold(std::move(value), outLength);
  if (outValue) *outValue = held;
  if (outOptions) *outOptions = options;
  outResult->mInt32Result = 1;
}

// Top-level property paths of one schema.
std::vector<std::string> PropertiesOf(XmpPtr inXmp, const char* inSchema) {
  // The names are gathered into a list before anything is returned, so Utils_RemoveProperties can
  // delete from the tree with no iterator open on it.
  std::vector<std::string> names;
  XmpIteratorPtr it = xmp_iterator_new(
      inXmp, inSchema, nullptr, XmpIterOptions(XMP_ITER_JUSTCHILDREN | XMP_ITER_OMITQUALIFIERS));
  // No iterator is a failure only if the library reports an error; otherwise the schema simply has
  // no properties to list.
  if (!it) {
    if (xmp_get_error() != 0) RaiseLibraryError();
    return names;
  }
  LibString path;
  while (xmp_iterator_next(it, nullptr, path.Get(), nullptr, nullptr)) {
    std::string name = path.Text();
    // Entries without a path are skipped, so a caller that deletes by name is not handed an empty
    // one.
    if (!name.empty()) names.push_back(std::move(name));
  }
  xmp_iterator_free(it);
  return names;
}

}  // namespace

void Meta_RegisterNamespace(XMP_StringPtr inURI, XMP_StringPtr inSuggestedPrefix,
                            XMP_StringPtr* outRegisteredPrefix, XMP_StringLen* outLength,
                            ResultRecord* outResult) {
  Run("Meta_RegisterNamespace", nullptr, outResult, [&] {
    RequireCore();
    RequireNonEmpty(inURI);
    RequireNonEmpty(inSuggestedPrefix);
    LibString prefix;
    bool asSuggested = xmp_register_namespace(inURI, inSuggestedPrefix, prefix.Get());
    // A false answer has two meanings, told apart by the library's error code. Without an error
    // the namespace is registered under another prefix: the result is 0, and the caller must use
    // the prefix answered here instead of its suggestion.
    if (!asSuggested && xmp_get_error() != 0) RaiseLibraryError();
    const char* held = Hold(prefix.Text(), outLength);
    if (outRegisteredPrefix) *outRegisteredPrefix = held;
    outResult->mInt32Result = asSuggested ? 1 : 0;
  });
}

void Meta_Create(ResultRecord* outResult) {
  Run("Meta_Create", nullptr, outResult, [&] {
    RequireCore();
    // The unique_ptr owns the object until HandOut takes it, so an exception from NewTree does not
    // leak it.
    auto meta = std::make_unique<__XMPMeta__>();
    meta->mXmp = NewTree();
    HandOut(std::move(meta), outResult);
  });
}

// The reference calls and the unlock calls do not go through Run and ignore their result record,
// so a caller learns nothing from it.
void Meta_IncrementRef(__XMPMeta__* inMeta, ResultRecord*) {
  Notify("Meta_IncrementRef", nullptr);
  AddRef(inMeta);
}

void Meta_DecrementRef(__XMPMeta__* inMeta, ResultRecord*) {
  Notify("Meta_DecrementRef", nullptr);
  DropMetaRef(inMeta);
}

// The object is not looked at: this makes the same ReleaseHeld call as Utils_Unlock, so the
// release is not limited to text read from one object.
void Meta_Unlock(__XMPMeta__*, ResultRecord*) {
  Notify("Meta_Unlock", nullptr);
  ReleaseHeld();
}

// inBuffer must hold a whole packet: each call replaces the tree, and nothing carries over from
// one call to the next. The options are ignored.
void Meta_ParseFromBuffer(__XMPMeta__* inMeta, const char* inBuffer, size_t inLength,
                          XMP_OptionBits, ResultRecord* outResult) {
  Run("Meta_ParseFromBuffer", nullptr, outResult, [&] {
    RequireMeta(inMeta);
    // A null buffer of length 0 passes as empty text; with any other length there is nothing to
    // read the bytes from.
    if (!inBuffer && inLength) Raise(kErrBadParam, "Null packet buffer");
    // A fresh tree: a packet that fails leaves the object as it was.
    ReplaceTree(inMeta, ParseTree(std::string_view(inBuffer ? inBuffer : "", inLength)));
  });
}

void Meta_SerializeToBuffer(__XMPMeta__* inMeta, XMP_OptionBits inOptions, uint32_t inPadding,
                            XMP_StringPtr inNewline, XMP_StringPtr inIndent, int32_t inBaseIndent,
                            XMP_StringPtr* outPacket, XMP_StringLen* outLength,
                            ResultRecord* outResult) {
  Run("Meta_SerializeToBuffer", nullptr, outResult, [&] {
    RequireMeta(inMeta);
    LibString packet;
    // A null newline or indent goes to the library as an empty string.
    if (!xmp_serialize_and_format(inMeta->mXmp, packet.Get(), inOptions, inPadding,
                                  inNewline ? inNewline : "", inIndent ? inIndent : "",
                                  inBaseIndent))
      RaiseLibraryError(107);
    const char* held = Hold(packet.Text(), outLength);
    if (outPacket) *outPacket = held;
  });
}

void Meta_GetProperty(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                      XMP_StringPtr* outValue, XMP_StringLen* outLength, XMP_OptionBits* outOptions,
                      ResultRecord* outResult) {
  Run("Meta_GetProperty", nullptr, outResult, [&] {
    // AnswerText does not check the schema and path it is given, so they are checked before it is
    // called.
    RequireText(inSchema);
    RequireText(inName);
    AnswerText(inMeta, inSchema, inName, outValue, outLength, outOptions, outResult);
  });
}

void Meta_SetProperty(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                      const char* inValue, size_t inLength, XMP_OptionBits inOptions,
                      ResultRecord* outResult) {
  // ValueText builds the value before SetValue checks schema and name, so if several arguments are
  // bad, an error about the value comes first.
  Run("Meta_SetProperty", nullptr, outResult,
      [&] { SetValue(inMeta, inSchema, inName, ValueText(inValue, inLength), inOptions); });
}

void Meta_GetStructField(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inStructName,
                         XMP_StringPtr inFieldSchema, XMP_StringPtr inFieldName,
                         XMP_StringPtr* outValue, XMP_StringLen* outLength,
                         XMP_OptionBits* outOptions, ResultRecord* outResult) {
  // A field is read as an ordinary property whose name is the composed path. The look-up uses the
  // schema of the struct; the field's own schema only goes into the path.
  Run("Meta_GetStructField", nullptr, outResult, [&] {
    std::string path = ComposeStructFieldPath(inSchema, inStructName, inFieldSchema, inFieldName);
    AnswerText(inMeta, inSchema, path.c_str(), outValue, outLength, outOptions, outResult);
  });
}

void Meta_SetStructField(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inStructName,
                         XMP_StringPtr inFieldSchema, XMP_StringPtr inFieldName,
                         const char* inValue, size_t inLength, XMP_OptionBits inOptions,
                         ResultRecord* outResult) {
  // Composes the path exactly as Meta_GetStructField does, so the same four names reach the same
  // field for reading and writing.
  Run("Meta_SetStructField", nullptr, outResult, [&] {
    std::string path = ComposeStructFieldPath(inSchema, inStructName, inFieldSchema, inFieldName);
    SetValue(inMeta, inSchema, path.c_str(), ValueText(inValue, inLength), inOptions);
  });
}

namespace {

// The typed look-ups: the text found, read by inParse; the outputs are written only when the
// property is present and its text reads as the type.
template <class Value, class Parse>
void GetTyped(const char* inEntryPoint, __XMPMeta__* inMeta, XMP_StringPtr inSchema,
              XMP_StringPtr inName, Value* outValue, XMP_OptionBits* outOptions,
              ResultRecord* outResult, Parse inParse) {
  Run(inEntryPoint, nullptr, outResult, [&] {
    // TypedText fills the options before the text is parsed. They wait in a local so that a parse
    // error leaves the caller's outOptions as it was.
    XMP_OptionBits options = 0;
    auto text = TypedText(inMeta, inSchema, inName, &options);
    if (!text) return;
    // Parsing comes before the first output is written: text of the wrong type raises here and
    // does not count as an absent property.
    Value value = inParse(*text);
    if (outValue) *outValue = value;
    if (outOptions) *outOptions = options;
    outResult->mInt32Result = 1;
  });
}

}  // namespace

void Meta_GetProperty_Bool(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                           bool* outValue, XMP_OptionBits* outOptions, ResultRecord* outResult) {
  GetTyped("Meta_GetProperty_Bool", inMeta, inSchema, inName, outValue, outOptions, outResult,
           ParseBool);
}

// The text must be a whole number in range: "3.0" raises instead of being rounded.
void Meta_GetProperty_Int(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                          XMP_Int32* outValue, XMP_OptionBits* outOptions,
                          ResultRecord* outResult) {
  GetTyped("Meta_GetProperty_Int", inMeta, inSchema, inName, outValue, outOptions, outResult,
           ParseInt);
}

void Meta_GetProperty_Float(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                            double* outValue, XMP_OptionBits* outOptions, ResultRecord* outResult) {
  GetTyped("Meta_GetProperty_Float", inMeta, inSchema, inName, outValue, outOptions, outResult,
           ParseFloat);
}

// Writes plain decimal text, which ParseInt reads back over the whole range, -2147483648 included.
void Meta_SetProperty_Int(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                          XMP_Int32 inValue, XMP_OptionBits inOptions, ResultRecord* outResult) {
  Run("Meta_SetProperty_Int", nullptr, outResult,
      [&] { SetValue(inMeta, inSchema, inName, std::to_string(inValue), inOptions); });
}

void Meta_SetProperty_Float(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                            double inValue, XMP_OptionBits inOptions, ResultRecord* outResult) {
  Run("Meta_SetProperty_Float", nullptr, outResult,
      [&] { SetValue(inMeta, inSchema, inName, FormatFloat(inValue), inOptions); });
}

void Meta_GetLocalizedText(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inAltName,
                           XMP_StringPtr inGenericLang, XMP_StringPtr inSpecificLang,
                           XMP_StringPtr* outActualLang, XMP_StringLen* outLangLength,
                           XMP_StringPtr* outValue, XMP_StringLen* outValueLength,
                           XMP_OptionBits* outOptions, ResultRecord* outResult) {
  Run("Meta_GetLocalizedText", nullptr, outResult, [&] {
    RequireMeta(inMeta);
    RequireText(inSchema);
    RequireText(inAltName);
    // The specific language is required; the generic one may be null and is then passed as an
    // empty string.
    RequireNonEmpty(inSpecificLang);
    LibString language, value;
    uint32_t options = 0;
    if (!xmp_get_localized_text(inMeta->mXmp, inSchema, inAltName,
                                inGenericLang ? inGenericLang : "", inSpecificLang, language.Get(),
                                value.Get(), &options)) {
      // False without a library error means that no text was found, which is answered with result
      // 0 and untouched outputs.
      if (xmp_get_error() != 0) RaiseLibraryError();
      outResult->mInt32Result = 0;
      return;
    }
    // Both texts are held before either pointer is handed out, so an exception from the second
    // Hold leaves outActualLang and outValue unset. The first pointer has to stay valid across the
    // second Hold.
    const char* heldLanguage = Hold(language.Text(), outLangLength);
    const char* heldValue = Hold(value.Text(), outValueLength);
    if (outActualLang) *outActualLang = heldLanguage;
    if (outValue) *outValue = heldValue;
    if (outOptions) *outOptions = options;
    outResult->mInt32Result = 1;
  });
}

void Meta_SetLocalizedText(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inAltName,
                           XMP_StringPtr inGenericLang, XMP_StringPtr inSpecificLang,
                           const char* inValue, size_t inLength, XMP_OptionBits inOptions,
                           ResultRecord* outResult) {
  Run("Meta_SetLocalizedText", nullptr, outResult, [&] {
    RequireMeta(inMeta);
    RequireText(inSchema);
    RequireText(inAltName);
    RequireNonEmpty(inSpecificLang);
    std::string value = ValueText(inValue, inLength);
    // Unlike the look-up, a false answer here is an error whatever the library's error code says.
    if (!xmp_set_localized_text(inMeta->mXmp, inSchema, inAltName,
                                inGenericLang ? inGenericLang : "", inSpecificLang, value.c_str(),
                                inOptions))
      RaiseLibraryError();
  });
}

// ---- utilities

void Utils_Unlock(ResultRecord*) {
  Notify("Utils_Unlock", nullptr);
  ReleaseHeld();
}

void Utils_ComposeStructFieldPath(XMP_StringPtr inSchema, XMP_StringPtr inStructName,
                                  XMP_StringPtr inFieldSchema, XMP_StringPtr inFieldName,
                                  XMP_StringPtr* outPath, XMP_StringLen* outLength,
                                  ResultRecord* outResult) {
  // Uses the same composition as the struct field calls, so the path can be given to
  // Meta_GetProperty with the struct's schema to read that field.
  Run("Utils_ComposeStructFieldPath", nullptr, outResult, [&] {
    RequireCore();
    const char* held =
        Hold(ComposeStructFieldPath(inSchema, inStructName, inFieldSchema, inFieldName), outLength);
    if (outPath) *outPath = held;
  });
}

// Schema and name remove one property, a schema alone removes its properties, and neither empties
// the object. An empty string counts as not given. inOptions matters only without a name, where
// kRemoveAllProperties is required.
void Utils_RemoveProperties(__XMPMeta__* inMeta, XMP_StringPtr inSchema, XMP_StringPtr inName,
                            XMP_OptionBits inOptions, ResultRecord* outResult) {
  Run("Utils_RemoveProperties", nullptr, outResult, [&] {
    RequireMeta(inMeta);
    bool hasSchema = inSchema && *inSchema;
    bool hasName = inName && *inName;
    if (hasName) {
      // A name has meaning only within a schema, so it is refused alone; otherwise the call would
      // fall through to removing everything.
      if (!hasSchema) Raise(kErrBadSchema, "Property name without a schema");
      DeleteProperty(inMeta->mXmp, inSchema, inName);
      return;
    }
    // Which properties are internal is not known here: whole schemas go only when all
    // properties, internal ones included, are to go.
    if (!(inOptions & kRemoveAllProperties))
      Raise(kErrBadOptions, "Removing only external properties is not supported");
    if (!hasSchema) {
      // Only the tree is exchanged; the object stays, so handles to it remain usable.
      ReplaceTree(inMeta, NewTree());
      return;
    }
    (void)PrefixOf(inSchema);
    // Works through the finished list from PropertiesOf. A schema without properties gives an
    // empty list and leaves the tree unchanged.
    for (const std::string& name : PropertiesOf(inMeta->mXmp, inSchema))
      DeleteProperty(inMeta->mXmp, inSchema, name.c_str());
  });
}

}  // namespace XMPToolkit
