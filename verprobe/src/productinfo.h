// The product-information web service's client proxy: one SOAP 1.1 operation, LoadProductInfo,
// posted over HTTP and answered with the products of one family.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

enum ProductCategory { ProductCategoryVorn = 0, ProductCategoryQeva = 1 };

// One product; an absent field is empty. Texts are UTF-8.
struct ProductInfo {
  std::string productName;
  std::string productVersion;
  std::string productHKey;
  std::string productSubKey;
  std::string productValue;
  std::string productWebLink;
};

// Where the service is and how long a request may take.
struct ServiceSettings {
  std::string endpoint;
  // The XML namespace of the request, answer and records; also the SOAPAction's prefix.
  std::string namespaceUri;
  DWORD timeoutMs = 10000;
  // Ends the request early once it turns true.
  const std::atomic<bool>* cancel = nullptr;
};

class CVerprobeT {
 public:
  // Answers larger than this are refused.
  static constexpr size_t kMaxAnswerBytes = 4 * 1024 * 1024;
  // The failure of a service whose certificate did not prove who it is (ERROR_INTERNET_INVALID_CA).
  static constexpr HRESULT kIdentityNotVerified = HRESULT(0x80072F0D);

  explicit CVerprobeT(ServiceSettings settings);

  // Sends the request for the category's products; on success *records holds them (replacing
  // what it held). E_POINTER without records; a failure leaves *records empty and ErrorText()
  // says what went wrong.
  HRESULT LoadProductInfo(ProductCategory category, std::vector<ProductInfo>* records);

  LPCSTR GetNamespaceUri() const { return settings_.namespaceUri.c_str(); }
  LPCSTR GetServiceName() const { return "ProductInfo"; }
  const std::string& ErrorText() const { return error_; }

  // The value name a category is sent as.
  static const char* CategoryName(ProductCategory category);
  // The request's body and its SOAPAction header value (with its quotes).
  static std::string BuildRequest(const std::string& namespaceUri, ProductCategory category);
  static std::string SoapAction(const std::string& namespaceUri);
  // Reads an answer's body: S_OK with the records, or a failure with the reason in *error (a
  // fault's text, or what is wrong with the document).
  static HRESULT ParseAnswer(const std::string& namespaceUri, const char* data, size_t size,
                             std::vector<ProductInfo>* records, std::string* error);

 private:
  ServiceSettings settings_;
  std::string error_;
};
