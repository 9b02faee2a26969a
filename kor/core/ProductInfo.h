#pragma once

namespace kor
{

// Identity of a product. Every user builds its own copy from the same constant texts.
struct ProductInfo
{
    const char* name;
    const char* version;
    const char* description;
    const char* maker;
    const char* legalNotice;
    const char* webAddress;
    const char* email;
    const char* buildHash; // seven lower-case hex digits of the source revision
};

} // namespace kor
