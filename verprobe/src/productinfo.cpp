// The service proxy: the request envelope, the exchange and the answer's reading (libxml2).
#include "productinfo.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <utility>

#include "inet.h"

namespace {

// Builds a SOAP 1.1 request for one product category, posts it through verprobe::HttpExchange and
// turns the XML that comes back into ProductInfo records. LoadProductInfo drives the sequence: it
// fills the HTTP request from settings_, maps a failed exchange to an HRESULT with a text in
// error_, and otherwise hands the body to ParseAnswer, which knows nothing of the HTTP status. The
// status is judged only after that, so that a fault's own text can win over a bare number.
// Building and parsing are static and touch no member.
constexpr char kSoapEnvelopeNs[] = "http://schemas.xmlsoap.org/soap/envelope/";

// Text for XML character data and attribute values.
std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    // The apostrophe passes unchanged, so an escaped text fits only attribute values in double
    // quotes, as BuildRequest writes them.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Compares the namespace's URI and not its prefix, so the service may pick its own prefixes. A
// null node or an element without a namespace gives false, which lets callers pass on the result
// of a lookup that found nothing.
bool Is(const xmlNode* n, const char* ns, const char* name) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && n->ns != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// Skips the white space and comments that may stand between tags; an empty list gives null.
const xmlNode* FirstElement(const xmlNode* n) {
  for (; n != nullptr; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

// Looks at direct children only, and the first of several equal names wins. The parent must not be
// null.
const xmlNode* Child(const xmlNode* parent, const char* ns, const char* name) {
  for (const xmlNode* c = parent->children; c != nullptr; c = c->next)
    if (Is(c, ns, name)) return c;
  return nullptr;
}

std::string TextOf(const xmlNode* n) {
  std::string out;
  // libxml2 hands out a copy that the caller owns, hence the xmlFree.
  if (xmlChar* s = xmlNodeGetContent(n)) {
    out = reinterpret_cast<const char*>(s);
    xmlFree(s);
  }
  return out;
}

// The fault's faultstring, else a general text.
std::string FaultText(const xmlNode* fault) {
  // SOAP 1.1 leaves faultstring without a namespace, so Is() would not find it and the name alone
  // is compared.
  for (const xmlNode* c = fault->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(c->name), "faultstring") == 0)
      return "The service reported a fault: " + TextOf(c);
  // Both texts begin with the words LoadProductInfo looks for under an HTTP error status; change
  // them together.
  return "The service reported a fault.";
}

ProductInfo ReadRecord(const std::string& ns, const xmlNode* record) {
  ProductInfo p;
  const std::pair<const char*, std::string*> fields[] = {
      {"productName", &p.productName},     {"productVersion", &p.productVersion},
      {"productHKey", &p.productHKey},     {"productSubKey", &p.productSubKey},
      {"productValue", &p.productValue},   {"productWebLink", &p.productWebLink}};
  for (const auto& [name, field] : fields)
    if (const xmlNode* n = Child(record, ns.c_str(), name)) *field = TextOf(n);
  return p;
}

}  // namespace

CVerprobeT::CVerprobeT(ServiceSettings settings) : settings_(std::move(settings)) {}

const char* CVerprobeT::CategoryName(ProductCategory category) {
  return category == ProductCategoryVorn ? "ProductCategoryVorn" : "ProductCategoryQeva";
}

// Nothing is put between the two parts, so the namespace has to bring its own final slash: urn:x/
// gives urn:x/LoadProductInfo, in quotes.
std::string CVerprobeT::SoapAction(const std::string& namespaceUri) {
  return "\"" + namespaceUri + "LoadProductInfo\"";
}

std::string CVerprobeT::BuildRequest(const std::string& namespaceUri, ProductCategory category) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
         "<soap:Envelope xmlns:soap=\"" + kSoapEnvelopeNs +
         "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
         "<soap:Body><LoadProductInfo xmlns=\"" + XmlEscape(namespaceUri) + "\"><productCategory>" +
         CategoryName(category) + "</productCategory></LoadProductInfo></soap:Body></soap:Envelope>";
}

HRESULT CVerprobeT::ParseAnswer(const std::string& ns, const char* data, size_t size,
                                std::vector<ProductInfo>* records, std::string* error) {
  records->clear();
  // Also keeps the cast to int below in range: at most 4,194,304 bytes get that far.
  if (size > kMaxAnswerBytes) {
    *error = "The service's answer is too large.";
    return E_FAIL;
  }
  // No network, no entity substitution, no DTD loading: an answer is plain SOAP.
  xmlDoc* doc = xmlReadMemory(data, static_cast<int>(size), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) {
    *error = "The service's answer is not well-formed XML.";
    return E_FAIL;
  }
  // Stays a failure unless the last branch is reached; every branch runs on to xmlFreeDoc.
  HRESULT hr = E_FAIL;
  const xmlNode* root = xmlDocGetRootElement(doc);
  const xmlNode* body = Is(root, kSoapEnvelopeNs, "Envelope") ? Child(root, kSoapEnvelopeNs, "Body") : nullptr;
  const xmlNode* content = body != nullptr ? FirstElement(body->children) : nullptr;
  // The order matters: a document type declaration fails the answer whatever else it holds, and an
  // empty Body, whose content is null, ends up as a missing LoadProductInfoResponse.
  if (doc->intSubset != nullptr) {
    *error = "The service's answer carries a document type declaration.";
  } else if (body == nullptr) {
    *error = "The service's answer is not a SOAP envelope.";
  } else if (Is(content, kSoapEnvelopeNs, "Fault")) {
    *error = FaultText(content);
  } else if (!Is(content, ns.c_str(), "LoadProductInfoResponse")) {
    *error = "The service's answer holds no LoadProductInfoResponse.";
  } else {
    // A missing result is an empty list.
    if (const xmlNode* result = Child(content, ns.c_str(), "LoadProductInfoResult"))
      for (const xmlNode* c = result->children; c != nullptr; c = c->next)
        if (Is(c, ns.c_str(), "ProductInfo")) records->push_back(ReadRecord(ns, c));
    hr = S_OK;
  }
  xmlFreeDoc(doc);
  return hr;
}

HRESULT CVerprobeT::LoadProductInfo(ProductCategory category, std::vector<ProductInfo>* records) {
  error_.clear();
  // Returns before anything is sent, with ErrorText() empty.
  if (records == nullptr) return E_POINTER;
  records->clear();
  verprobe::HttpRequest request;
  request.url = settings_.endpoint;
  request.method = "POST";
  request.body = BuildRequest(settings_.namespaceUri, category);
  request.headers = {"Content-Type: text/xml; charset=utf-8", "SOAPAction: " + SoapAction(settings_.namespaceUri),
                     "Accept: text/xml"};
  request.timeoutMs = settings_.timeoutMs;
  request.cancel = settings_.cancel;
  request.maxBody = kMaxAnswerBytes;
  const verprobe::HttpAnswer answer = verprobe::HttpExchange(request);
  switch (answer.outcome) {
    case verprobe::HttpAnswer::kTimedOut:
      error_ = "The service did not answer in time.";
      return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    case verprobe::HttpAnswer::kTooLarge:
      error_ = "The service's answer is too large.";
      return E_FAIL;
    case verprobe::HttpAnswer::kUnverified:
      error_ = "The service's identity could not be verified: " + answer.error;
      return kIdentityNotVerified;
    case verprobe::HttpAnswer::kCancelled:
    // A cancelled request reads like an unreachable service here; only the flag the caller set
    // tells them apart.
    case verprobe::HttpAnswer::kFailed:
      error_ = "The service could not be reached: " + answer.error;
      return E_FAIL;
    case verprobe::HttpAnswer::kOk: break;
  }
  std::string parseError;
  // Parsed before the status is looked at, because a fault's text is in the body of an error
  // answer.
  const HRESULT hr = ParseAnswer(settings_.namespaceUri, answer.body.data(), answer.body.size(), records, &parseError);
  if (answer.status < 200 || answer.status > 299) {
    // A well-formed response under an error status, say 404, has filled the list by now.
    records->clear();
    // A fault comes with status 500: its text says more than the status.
    error_ = FAILED(hr) && parseError.rfind("The service reported a fault", 0) == 0
                 ? parseError
                 : "The service answered with HTTP status " + std::to_string(answer.status) + ".";
    return E_FAIL;
  }
  if (FAILED(hr)) error_ = parseError;
  return hr;
}
