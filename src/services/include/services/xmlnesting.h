// A cheap scan of XML text for how deeply its elements nest, run before the
// text reaches TinyXML, whose parser recurses once per level: a file nested a
// hundred thousand levels deep would overflow the stack.
//
// The scan over-counts rather than under-counts where it and the parser could
// read a construct differently: a start tag ends at the first '>' outside a
// quoted attribute value, comments and CDATA sections end at their closing
// marks, and any other "<!" or "<?" item ends at its first '>'.
//
// Threading: a pure function; safe from any thread.
#pragma once

#include <cstddef>

// Deeper than this, a settings or language file is refused: real ones nest
// three or four levels.
constexpr int kMaxXmlNesting = 100;

// True when no element of the size bytes at data lies deeper than maxDepth levels.
bool XmlNestingWithin(const char* data, size_t size, int maxDepth = kMaxXmlNesting);
