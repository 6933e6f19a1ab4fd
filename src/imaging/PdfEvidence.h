#pragma once

#include "imaging/OutputEvidence.h"

#include <QByteArray>

#include <qpdf/QPDFObjectHandle.hh>

class QPDF;
class TAtomicFileWriter;

// The audit record and the seal inside a PDF of our own writer.
//
// The seal's place is reserved while the document is built (a signature
// dictionary whose /ByteRange and /Contents are placeholders of a fixed
// width) and filled once the whole file is written: the byte range is set to
// everything but the signature's own hex string, those bytes are signed, and
// the signature is written into its place. No page is written twice.

/// Adds the record as an embedded, associated file and the XMP metadata to
/// `mPdf`; with a seal, also its invisible signature field on the first page.
/// The signature dictionary is returned (null without a seal): its written
/// place is what `FillPdfSeal` needs.
QPDFObjectHandle AddPdfEvidence(QPDF &mPdf, const TOutputEvidence &mEvidence);

/// Fills the seal reserved by `AddPdfEvidence` into the complete file
/// written by `mFile`, whose signature dictionary was written at `mOffset`.
/// Raises EInkvale when the place is not found or the signature does not fit.
void FillPdfSeal(TAtomicFileWriter &mFile, qint64 mOffset, const TPdfSeal &mSeal);
