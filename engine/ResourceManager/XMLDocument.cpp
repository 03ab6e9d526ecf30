#include "ResourceManager/XMLDocument.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_set>
#include <utility>

#include <tinyxml.h>

#include "Core/Assert.h"
#include "Core/Log/Log.h"
#include "Main/ImmediateEnd.h"
#include "ResourceManager/DataStream.h"
#include "ResourceManager/ResourceManager.h"
#include "Utilities/FileUtilities.h"
#include "Utilities/Scramble.h"
#include "Utilities/StorageFolder.h"

namespace QOREngine {

namespace {

// TinyXML's white-space condensing is a process-wide switch. It stays at TinyXML's default:
// element texts are trimmed and their blank runs become one space, while attribute values keep
// every blank. The printer writes the blanks of an element text that condensing would change as
// character references, so the engine's own documents read back byte for byte.
void condenseElementText() {
    static std::once_flag once;
    std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(true); });
}

bool isXMLBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void appendReference(std::string& out, char c) {
    out += "&#";
    out += std::to_string(static_cast<unsigned char>(c));
    out += ';';
}

// With escapeMarkup: & < > " as entities, a zero byte and a carriage return as character
// references (the reader stops at a raw zero and turns a raw CR into LF), and in element texts
// every blank but a single space between two other characters (condensing would change it).
void appendEscaped(std::string& out, const std::string& text, bool escapeMarkup, bool elementText = false) {
    if (!escapeMarkup) {
        out += text;
        return;
    }
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\0':
            case '\r': appendReference(out, c); break;
            default:
                if (elementText && isXMLBlank(c) &&
                    (c != ' ' || i == 0 || i + 1 == n || isXMLBlank(text[i - 1]) || isXMLBlank(text[i + 1])))
                    appendReference(out, c);
                else
                    out += c;
                break;
        }
    }
}

// More than the longest UTF-8 step (3 bytes past its lead byte) plus the longest entity name the
// parser compares at the place it lands ("&quot;").
const size_t kParserPadding = 16;

// The parser's own steps over a text, taken in a loop where the parser recurses into each element:
// the deepest element it would reach, without the stack that reaching it takes. The steps are
// TinyXML's (its white-space skip, name reader, character and entity reader, comment, CDATA,
// declaration and unknown-tag readers, its encoding rules), and where the scan passes over text
// and attribute values it moves as TinyXML's text reader does, without keeping what it reads. So
// the nesting counted is the one the parser meets, whatever a hostile text does to tell them
// apart: a quoted '>' in the declaration, an entity or a UTF-8 lead byte that steps over a '<', a
// '<' that starts no element. It goes on where the parser stops at a repeated attribute (the count
// can only come out higher).
class NestingScan : private TiXmlBase {
public:
    struct Result {
        size_t deepest = 0;              // levels, up to one past kMaxDepth (the scan ends there)
        bool tooManyAttributes = false;  // more than kMaxAttributes on one element
    };

    // text ends with kParserPadding zero bytes, as the parser is given it.
    static Result scan(const char* p) {
        Result result;
        if (!p || !*p) return result;
        TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        if (bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) encoding = TIXML_ENCODING_UTF8;
        p = SkipWhiteSpace(p, encoding);
        std::vector<std::string> open;  // the end tags ("</name") of the elements entered
        std::string name;
        const char* withWhiteSpace = p;
        while (p && *p) {
            const bool inElement = !open.empty();
            Kind kind = Kind::None;
            if (inElement && *p != '<') {
                // A text up to the '<' after it (left for the next step).
                p = skipText(IsWhiteSpaceCondensed() ? p : withWhiteSpace, true, "<", encoding);
                if (p) --p;
            } else if (inElement && StringEqual(p, "</", false, encoding)) {
                if (!StringEqual(p, open.back().c_str(), false, encoding)) return result;
                p = SkipWhiteSpace(p + open.back().size(), encoding);
                if (!p || *p != '>') return result;
                ++p;
                open.pop_back();
            } else if ((kind = identify(p, encoding)) == Kind::None) {
                return result;
            } else if (kind == Kind::Element) {
                result.deepest = std::max(result.deepest, open.size() + 1);
                if (result.deepest > XMLDocument::kMaxDepth) return result;
                p = SkipWhiteSpace(p, encoding);
                if (!p || *p != '<') return result;
                p = ReadName(SkipWhiteSpace(p + 1, encoding), &name, encoding);
                if (!p || !*p) return result;
                const std::string endTag = "</" + name;
                size_t attributes = 0;
                for (;;) {
                    p = SkipWhiteSpace(p, encoding);
                    if (!p || !*p) return result;
                    if (*p == '/') {
                        if (p[1] != '>') return result;
                        p += 2;
                        break;
                    }
                    if (*p == '>') {
                        ++p;
                        open.push_back(endTag);
                        break;
                    }
                    p = skipAttribute(p, name, encoding);
                    if (!p || !*p) return result;
                    if (++attributes > XMLDocument::kMaxAttributes) {
                        result.tooManyAttributes = true;
                        return result;
                    }
                }
            } else if (kind == Kind::Declaration) {
                TiXmlDeclaration declaration;
                p = declaration.Parse(p, nullptr, encoding);
                // The document's first declaration names the encoding of what follows.
                if (!inElement && encoding == TIXML_ENCODING_UNKNOWN) {
                    const char* named = declaration.Encoding();
                    encoding = *named == 0 || StringEqual(named, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
                                       StringEqual(named, "UTF8", true, TIXML_ENCODING_UNKNOWN)
                                   ? TIXML_ENCODING_UTF8
                                   : TIXML_ENCODING_LEGACY;
                }
            } else if (kind == Kind::Comment) {
                p = TiXmlComment().Parse(p, nullptr, encoding);
            } else if (kind == Kind::CData) {
                TiXmlText cdata("");
                cdata.SetCDATA(true);
                p = cdata.Parse(p, nullptr, encoding);
            } else {
                p = TiXmlUnknown().Parse(p, nullptr, encoding);
            }
            withWhiteSpace = p;
            p = SkipWhiteSpace(p, encoding);
        }
        return result;
    }

private:
    enum class Kind { None, Declaration, Comment, CData, Unknown, Element };

    // What the parser takes the node at p for.
    static Kind identify(const char* p, TiXmlEncoding encoding) {
        p = SkipWhiteSpace(p, encoding);
        if (!p || *p != '<') return Kind::None;
        if (StringEqual(p, "<?xml", true, encoding)) return Kind::Declaration;
        if (StringEqual(p, "<!--", false, encoding)) return Kind::Comment;
        if (StringEqual(p, "<![CDATA[", false, encoding)) return Kind::CData;
        if (StringEqual(p, "<!", false, encoding)) return Kind::Unknown;
        if (IsAlpha(static_cast<unsigned char>(p[1]), encoding) || p[1] == '_') return Kind::Element;
        return Kind::Unknown;
    }

    // Where TinyXML's text reader ends a text that endTag ends (past endTag), or null where it
    // stops: a character at a time (a UTF-8 lead byte takes the bytes it announces, an entity
    // up to its end), and with trimWhiteSpace and condensing each blank alone.
    static const char* skipText(const char* p, bool trimWhiteSpace, const char* endTag, TiXmlEncoding encoding) {
        char character[4];
        int length = 0;
        auto atEnd = [&] { return *p == *endTag && StringEqual(p, endTag, false, encoding); };
        if (!trimWhiteSpace || !IsWhiteSpaceCondensed()) {
            while (p && *p && !atEnd()) {
                const int step =
                    encoding == TIXML_ENCODING_UTF8 ? utf8ByteTable[static_cast<unsigned char>(*p)] : 1;
                if (step != 1)
                    p += step;
                else if (*p == '&')
                    p = GetEntity(p, character, &length, encoding);
                else
                    ++p;
            }
        } else {
            p = SkipWhiteSpace(p, encoding);
            while (p && *p && !atEnd()) {
                if (*p == '\r' || *p == '\n' || IsWhiteSpace(*p))
                    ++p;
                else
                    p = GetChar(p, character, &length, encoding);
            }
        }
        if (p && *p) p += std::strlen(endTag);
        return p && *p ? p : nullptr;
    }

    // Where TinyXML's attribute reader ends the attribute at p, or null where it stops.
    static const char* skipAttribute(const char* p, std::string& name, TiXmlEncoding encoding) {
        p = SkipWhiteSpace(p, encoding);
        if (!p || !*p) return nullptr;
        p = ReadName(p, &name, encoding);
        if (!p || !*p) return nullptr;
        p = SkipWhiteSpace(p, encoding);
        if (!p || *p != '=') return nullptr;
        p = SkipWhiteSpace(p + 1, encoding);
        if (!p || !*p) return nullptr;
        if (*p == '\'') return skipText(p + 1, false, "'", encoding);
        if (*p == '"') return skipText(p + 1, false, "\"", encoding);
        // Unquoted: up to a blank or the tag's end; a quote in it stops the parser.
        while (*p && !IsWhiteSpace(*p) && *p != '/' && *p != '>') {
            if (*p == '\'' || *p == '"') return nullptr;
            ++p;
        }
        return p;
    }
};

// What makes a document unfit for the parser, found before parsing in one pass that takes no stack
// per level: nesting deeper than kMaxDepth (the parser recurses once per level), more than
// kMaxAttributes attributes on one element (the parser's duplicate look-up is quadratic). "" when
// the text may be parsed; a text that is not well formed is left to the parser to refuse.
// padded: the text followed by kParserPadding zero bytes. deepest: the most levels the parser
// recurses.
std::string structureProblem(const char* padded, size_t& deepest) {
    condenseElementText();
    const NestingScan::Result scanned = NestingScan::scan(padded);
    deepest = scanned.deepest;
    if (scanned.tooManyAttributes)
        return "more than " + std::to_string(XMLDocument::kMaxAttributes) + " attributes on one element";
    if (scanned.deepest > XMLDocument::kMaxDepth)
        return "nested deeper than " + std::to_string(XMLDocument::kMaxDepth) + " levels";
    return std::string();
}

XMLDocument::SyncFunction g_sync = &::fsync;

// The temporary file of a save that failed. When it cannot be removed it stays for the next
// start's clean-up of abandoned temporary files, which takes it once no save holds it.
void removeTemporary(const std::string& temporary) {
    if (::unlink(temporary.c_str()) == 0 || errno == ENOENT) return;
    QOR_LOG_ERROR("The temporary file %s of a failed save could not be removed: %s", temporary.c_str(),
                  std::strerror(errno));
}

std::string tooLarge(uint64_t size) {
    return "larger than " + std::to_string(XMLDocument::kMaxBytes / (1024 * 1024)) + " MB (" + std::to_string(size) +
           " bytes)";
}

// CR LF and lone CR become LF, in place; returns the new length.
size_t normaliseLineEnds(char* buffer, size_t length) {
    size_t q = 0;
    for (size_t p = 0; p < length; ++p) {
        if (buffer[p] == '\r') {
            buffer[q++] = '\n';
            if (p + 1 < length && buffer[p + 1] == '\n') ++p;
        } else {
            buffer[q++] = buffer[p];
        }
    }
    return q;
}

// The parser recurses once per nesting level: about 230 bytes of stack a level with Debian's
// TinyXML. A document is parsed where it is read when the stack left there takes twice that per
// level, and room for what the deepest call may still call (the allocator, the sanitizers); else
// on a thread of the reader's own whose stack takes the deepest document the reader accepts.
constexpr size_t kStackPerLevel = 512;
constexpr size_t kStackReserve = 32 * 1024;
constexpr size_t kReaderStack = 1024 * 1024;
static_assert(kReaderStack >= 2 * (XMLDocument::kMaxDepth * kStackPerLevel + kStackReserve),
              "the reader's thread takes the deepest document the reader accepts");

size_t stackNeeded(size_t depth) { return depth * kStackPerLevel + kStackReserve; }

// The lowest address of the calling thread's stack, looked up once per thread; 0 when it cannot
// be told. For the main thread it follows the stack limit the process started with.
uintptr_t stackLimit() {
    thread_local const uintptr_t limit = [] {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return uintptr_t(0);
        void* lowest = nullptr;
        size_t size = 0;
        const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
        pthread_attr_destroy(&attributes);
        return known ? reinterpret_cast<uintptr_t>(lowest) : uintptr_t(0);
    }();
    return limit;
}

// The stack left below the caller; 0 when it cannot be told.
__attribute__((noinline)) size_t stackLeft() {
    const uintptr_t limit = stackLimit();
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    return limit != 0 && here > limit ? here - limit : 0;
}

struct ParseJob {
    TiXmlDocument* document;
    const char* text;
    std::exception_ptr failure;
};

void* parseJob(void* argument) {
    nameThisThread("qor-xml", "on the XML reader's thread");
    auto* job = static_cast<ParseJob*>(argument);
    try {
        job->document->Parse(job->text, nullptr, TIXML_DEFAULT_ENCODING);
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

// Parses on a thread of the reader's own, waited for; what went wrong on it (memory) is thrown
// here. The error of the thread's start, 0 when it ran.
int parseOnTheReadersThread(TiXmlDocument& document, const char* text) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) return error;
    error = pthread_attr_setstacksize(&attributes, kReaderStack);
    ParseJob job{&document, text, nullptr};
    pthread_t thread;
    if (error == 0) error = startThreadLeavingSignals(&thread, &attributes, &parseJob, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return error;
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
    return 0;
}

// Parses text (depth levels deep at most) on a stack that takes it: this thread's when enough of
// it is left, else the reader's own thread. When that cannot start either, a document deeper
// than this thread's stack takes is refused: why, or "" when it was parsed.
std::string parseOnAStackThatTakesIt(TiXmlDocument& document, const char* text, size_t depth) {
    const size_t left = stackLeft();
    if (left >= stackNeeded(depth)) {
        document.Parse(text, nullptr, TIXML_DEFAULT_ENCODING);
        return std::string();
    }
    const int error = parseOnTheReadersThread(document, text);
    if (error == 0) return std::string();
    const size_t levels = left > kStackReserve ? (left - kStackReserve) / kStackPerLevel : 0;
    return "nested " + std::to_string(depth) + " levels deep, more than the " + std::to_string(levels) +
           " that the stack left to this thread takes, and no thread could be started to read it (" +
           std::strerror(error) + ")";
}

// A TinyXML tree freed a leaf at a time: its nodes' destructors recurse once per level.
struct DismantledAtTheEnd {
    TiXmlDocument document;
    ~DismantledAtTheEnd() {
        TiXmlNode* node = &document;
        for (;;) {
            if (TiXmlNode* last = node->LastChild()) {
                node = last;
                continue;
            }
            if (node == &document) return;
            TiXmlNode* parent = node->Parent();
            parent->RemoveChild(node);
            node = parent;
        }
    }
};

}  // namespace

std::string EscapeXMLText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text, true);
    return out;
}

// --- attributes and elements ---------------------------------------------------------------

std::string XMLDocument::XMLAttribute::GetString() const { return name + "=\"" + value + "\""; }

void XMLDocument::XMLElement::AddAttribute(const std::string& name, const std::string& value) {
    m_attributes.push_back(std::make_shared<XMLAttribute>(name, value));
}

XMLDocument::AttributePtr XMLDocument::XMLElement::GetAttribute(const std::string& name) const {
    for (const AttributePtr& attribute : m_attributes)
        if (attribute->name == name) return attribute;
    const bool success = false;
    QOR_ASSERT(success);
    return nullptr;
}

bool XMLDocument::XMLElement::HasAttribute(const std::string& name) const {
    for (const AttributePtr& attribute : m_attributes)
        if (attribute->name == name) return true;
    return false;
}

std::string XMLDocument::XMLElement::GetAttributeValue(const std::string& name, const std::string& fallback) const {
    for (const AttributePtr& attribute : m_attributes)
        if (attribute->name == name) return attribute->value;
    return fallback;
}

bool XMLDocument::XMLElement::addChild(const ElementPtr& child) {
    if (!child) return false;
    // Under itself or under one of its own descendants would make a cycle: refused. The walk
    // covers the child's subtree once, shared elements included.
    std::vector<const XMLElement*> pending{child.get()};
    std::unordered_set<const XMLElement*> seen;
    while (!pending.empty()) {
        const XMLElement* element = pending.back();
        pending.pop_back();
        if (element == this) {
            QOR_LOG_ERROR("The XML element <%s> cannot contain itself or an element that holds it.", m_name.c_str());
            return false;
        }
        if (!seen.insert(element).second) continue;
        for (const ElementPtr& next : element->m_children) pending.push_back(next.get());
    }
    m_children.push_back(child);
    return true;
}

void XMLDocument::XMLElement::AddElement(XMLElement* element) {
    if (element) m_children.push_back(ElementPtr(element));
}

XMLDocument::XMLElement::~XMLElement() {
    // A deep chain is released here level by level instead of by one destructor call per level.
    std::vector<ElementPtr> pending;
    pending.swap(m_children);
    while (!pending.empty()) {
        ElementPtr element = std::move(pending.back());
        pending.pop_back();
        if (element && element.use_count() == 1) {
            for (ElementPtr& next : element->m_children) pending.push_back(std::move(next));
            element->m_children.clear();
        }
    }
}

std::string XMLDocument::XMLElement::GetString(const std::string& indent) const {
    std::string out;
    Print(out, indent, false);
    return out;
}

void XMLDocument::XMLElement::Print(std::string& out, const std::string& indent, bool escapeMarkup) const {
    // Iterative, and the indentation stops growing past the depth a document may have, so the
    // printed size stays linear in the number of elements whatever the depth.
    auto pad = [&](size_t level) {
        out += indent;
        out.append(4 * std::min(level, XMLDocument::kMaxDepth), ' ');
    };
    // Writes the opening tag (and the value); false for an empty element, written whole as "/>".
    auto open = [&](const XMLElement& e, size_t level) {
        pad(level);
        out += '<';
        out += e.m_name;
        for (const AttributePtr& attribute : e.m_attributes) {
            out += ' ';
            out += attribute->name;
            out += "=\"";
            appendEscaped(out, attribute->value, escapeMarkup);
            out += '"';
        }
        if (e.m_value.empty() && e.m_children.empty()) {
            out += "/>";
            return false;
        }
        out += '>';
        if (!e.m_value.empty())
            appendEscaped(out, e.m_value, escapeMarkup, true);
        else
            out += '\n';
        return true;
    };
    auto close = [&](const XMLElement& e, size_t level) {
        if (e.m_value.empty()) pad(level);
        out += "</";
        out += e.m_name;
        out += '>';
    };
    struct Frame {
        const XMLElement* element;
        size_t next;
    };
    std::vector<Frame> stack;
    if (open(*this, 0)) stack.push_back({this, 0});
    while (!stack.empty()) {
        const size_t level = stack.size() - 1;
        Frame& frame = stack.back();
        if (frame.next < frame.element->m_children.size()) {
            const XMLElement* child = frame.element->m_children[frame.next++].get();
            if (open(*child, level + 1))
                stack.push_back({child, 0});
            else
                out += '\n';
            continue;
        }
        close(*frame.element, level);
        stack.pop_back();
        if (!stack.empty()) out += '\n';
    }
}

// --- documents ------------------------------------------------------------------------------

XMLDocument::XMLDocument(const std::string& rootName) : m_root(std::make_shared<XMLElement>(rootName)) {}

XMLDocument::~XMLDocument() = default;

std::string XMLDocument::GetText(bool escapeMarkup) const {
    std::string out;
    m_root->Print(out, "", escapeMarkup);
    return out;
}

bool XMLDocument::Load(const Ptr<DataStream>& stream, const std::string& key) {
    if (!stream || !stream->isOpened()) {
        m_errorId = TiXmlBase::TIXML_ERROR_OPENING_FILE;
        return false;
    }
    const int64_t size = stream->getSize64() - stream->tell64();
    if (size > static_cast<int64_t>(kMaxBytes)) {
        QOR_LOG_ERROR("The XML document '%s' is refused: %s.", stream->getName().c_str(),
                      tooLarge(static_cast<uint64_t>(size)).c_str());
        m_errorId = TiXmlBase::TIXML_ERROR_PARSING_ELEMENT;
        return false;
    }
    const std::vector<uint8_t> bytes = stream->readRemaining();
    return parse(std::string(bytes.begin(), bytes.end()), key, stream->getName());
}

std::string XMLDocument::LimitProblem(const std::string& text) {
    if (text.size() > kMaxBytes) return tooLarge(text.size());
    std::string padded;
    padded.reserve(text.size() + kParserPadding);
    padded.append(text).append(kParserPadding, '\0');
    size_t depth = 0;
    return structureProblem(padded.c_str(), depth);
}

bool XMLDocument::LoadFromText(std::string text, const std::string& key) {
    return parse(std::move(text), key, "(text)");
}

bool XMLDocument::parse(std::string text, const std::string& key, const std::string& origin) {
    std::string problem;
    size_t depth = 0;
    if (text.size() > kMaxBytes) problem = tooLarge(text.size());
    if (problem.empty() && !key.empty()) ScrambleString(text, key);
    if (problem.empty()) {
        text.resize(normaliseLineEnds(text.empty() ? nullptr : &text[0], text.size()));
        // TinyXML steps over a UTF-8 sequence by the length its lead byte announces, so a lead
        // byte among the last bytes of a text carried the parser past the terminating zero and it
        // read beyond the buffer. Zero bytes after the text stop it there, whatever it skipped.
        text.append(kParserPadding, '\0');
        problem = structureProblem(text.c_str(), depth);
    }
    auto refuse = [&] {
        QOR_LOG_ERROR("The XML document '%s' is refused: %s.", origin.c_str(), problem.c_str());
        m_errorId = TiXmlBase::TIXML_ERROR_PARSING_ELEMENT;
        return false;
    };
    if (!problem.empty()) return refuse();

    DismantledAtTheEnd tree;
    TiXmlDocument& parsed = tree.document;
    problem = parseOnAStackThatTakesIt(parsed, text.c_str(), depth);
    if (!problem.empty()) return refuse();
    if (parsed.Error()) {
        m_errorId = parsed.ErrorId();
        return false;
    }
    const TiXmlElement* rootSource = parsed.RootElement();
    if (!rootSource) {
        m_errorId = TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY;
        return false;
    }
    m_errorId = 0;
    auto root = std::make_shared<XMLElement>(rootSource->ValueStr());
    LoadElementData(root.get(), rootSource);
    m_root = root;
    return true;
}

bool XMLDocument::LoadFromFile(const std::string& path, const std::string& key) {
    return Load(FileDataStream::open(path), key);
}

bool XMLDocument::LoadFromResource(const std::string& path, const std::string& key) {
    return Load(INSTANCE(ResourceManager)->openDataStream(path), key);
}

void XMLDocument::LoadElementData(XMLElement* element, const TiXmlElement* source) {
    const TiXmlElement* element_from = source;
    if (!QOR_CHECK(element_from) || !element) return;
    // Level by level from a list, not by a call per level: a document's depth takes no stack.
    std::vector<std::pair<XMLElement*, const TiXmlElement*>> pending{{element, source}};
    while (!pending.empty()) {
        const auto [to, from] = pending.back();
        pending.pop_back();
        const TiXmlNode* first = from->FirstChild();
        if (first && first->ToText()) to->SetValue(first->ValueStr());
        for (const TiXmlAttribute* a = from->FirstAttribute(); a; a = a->Next())
            to->AddAttribute(a->NameTStr(), a->ValueStr());
        for (const TiXmlElement* c = from->FirstChildElement(); c; c = c->NextSiblingElement()) {
            // A new element cannot make a cycle: no check needed.
            auto* child = new XMLElement(c->ValueStr());
            to->AddElement(child);
            pending.emplace_back(child, c);
        }
    }
}

bool XMLDocument::RemoveAbandonedTemporary(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Held while it is removed: a save that made the file just now sees it gone and makes another.
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool removed = abandoned && ::unlink(path.c_str()) == 0;
    if (abandoned && !removed)
        QOR_LOG_WARNING("The temporary file %s left by an interrupted save could not be removed: %s", path.c_str(),
                        std::strerror(errno));
    ::close(fd);
    return removed;
}

XMLDocument::SyncFunction XMLDocument::SetSyncFunction(SyncFunction sync) {
    SyncFunction previous = g_sync;
    g_sync = sync ? sync : &::fsync;
    return previous;
}

bool XMLDocument::Save(const std::string& path, const std::string& key) { return SaveText(GetText(true), path, key); }

bool XMLDocument::SaveText(std::string text, const std::string& path, const std::string& key,
                           const std::string& storage) {
    // What the reader would refuse is not written: the file keeps what it held.
    const std::string problem = LimitProblem(text);
    if (!problem.empty()) {
        QOR_LOG_ERROR("The XML document %s is not saved: the reader would refuse it (%s).", path.c_str(), problem.c_str());
        return false;
    }
    // Keyed scrambling loses zero bytes: such a document could not be read back.
    if (!key.empty() && text.find('\0') != std::string::npos) {
        QOR_LOG_ERROR("The XML document %s holds a zero byte and cannot be saved with a key.", path.c_str());
        return false;
    }
    // A file the caller named inside the storage folder (a script's game state or document) is
    // written as every other writer there writes: only while the folder may be written, with its
    // folders made below it alone, and answering true only when it went where the next start looks.
    std::string inStorage = storage;
    const bool namedInStorage = storage.empty() && StorageFolder::holdsFile(path, inStorage);
    if (namedInStorage && inStorage.empty()) {
        QOR_LOG_ERROR("The XML document %s is not saved: the storage folder cannot be written now.", path.c_str());
        return false;
    }
    const std::string folder = GetParentFolderPath(path);
    const int folderError =
        inStorage.empty() ? MakeFolderFor(folder) : StorageFolder::makeFolderInside(inStorage, folder);

    std::string temporary;
    int fd = -1;
    int openError = 0;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        temporary = path + ".XXXXXX";
        fd = mkstemp(&temporary[0]);
        if (fd < 0) {
            openError = errno;
            break;
        }
        // Locked until it has its final name, so that another start's clean-up of files left by a
        // dead process leaves it alone. A file system without locks is written all the same.
        if (::flock(fd, LOCK_EX) != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL) {
            openError = errno;
            ::close(fd);
            removeTemporary(temporary);
            fd = -1;
            continue;
        }
        // One removed in the moment before the lock is a file with no name: made again. One that
        // cannot be looked at goes, as any file of a failed save.
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            openError = errno;
            ::close(fd);
            removeTemporary(temporary);
            fd = -1;
        } else if (info.st_nlink == 0) {
            openError = ENOENT;
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        QOR_LOG_ERROR("Canno't open file at pah %s", path.c_str());
        if (folderError != 0 && (openError == ENOENT || openError == ENOTDIR))
            QOR_LOG_ERROR("The XML document %s is not saved: its folder cannot be made (%s).", path.c_str(),
                          std::strerror(folderError));
        else
            QOR_LOG_ERROR("The XML document %s is not saved: its temporary file cannot be made (%s).", path.c_str(),
                          std::strerror(openError != 0 ? openError : EIO));
        const bool success = false;
        QOR_ASSERT(success);
        return false;
    }
    // mkstemp makes the file private; a saved document gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);

    if (!key.empty()) ScrambleString(text, key);

    int error = 0;
    size_t done = 0;
    int interruptions = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A signal storm is not waited out for good.
            if (errno == EINTR && ++interruptions < kMaxInterruptedCalls) continue;
            error = errno;
            break;
        }
        interruptions = 0;
        done += static_cast<size_t>(n);
    }
    if (error == 0 && g_sync(fd) != 0) error = errno != 0 ? errno : EIO;
    // Renamed while still open (and locked): the lock goes with the descriptor. What close could
    // still report was settled by the flush above.
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    ::close(fd);
    if (error != 0) {
        QOR_LOG_ERROR("Could not write the XML document %s: %s", path.c_str(), std::strerror(error));
        removeTemporary(temporary);
        return false;
    }
    // The rename itself reaches the disk with the folder's entry: without this a power cut right
    // after a save could bring back the old file, or none.
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        ::close(folderFd);
    }
    return !namedInStorage || StorageFolder::writtenWhereTheGameIs("The XML document " + path);
}

}  // namespace QOREngine
