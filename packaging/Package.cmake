# What an installed Inkvale brings besides its two programs, and the Debian
# package made of it (scripts/package runs CPack on a finished build).

include(GNUInstallDirs)

set(INKVALE_APP_ID com.brenwick.inkvale)

# The manual pages and the bash completion, made from the tool's own command
# table, so a command added to the tool appears in them without a second list.
set(inkvale_docs ${CMAKE_BINARY_DIR}/packaging)
add_custom_command(
  OUTPUT ${inkvale_docs}/inkvale-tool.1.gz ${inkvale_docs}/inkvale.1.gz ${inkvale_docs}/inkvale-tool
  COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/make-docs $<TARGET_FILE:inkvale-tool> ${PROJECT_VERSION} ${inkvale_docs}
  COMMAND gzip -9nf ${inkvale_docs}/inkvale-tool.1 ${inkvale_docs}/inkvale.1
  DEPENDS inkvale-tool ${CMAKE_SOURCE_DIR}/packaging/make-docs
  COMMENT "Manual pages and bash completion from the inkvale-tool command table"
  VERBATIM)
# The package's change log (Debian wants one, compressed, in the doc folder).
add_custom_command(
  OUTPUT ${inkvale_docs}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${inkvale_docs}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(inkvale_docs ALL DEPENDS ${inkvale_docs}/inkvale-tool.1.gz ${inkvale_docs}/changelog.gz)

install(FILES ${inkvale_docs}/inkvale.1.gz ${inkvale_docs}/inkvale-tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${inkvale_docs}/inkvale-tool DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES packaging/copyright ${inkvale_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/inkvale)

# The application icon in the hicolor theme: the drawing and its sizes.
install(FILES packaging/icons/inkvale.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES packaging/icons/inkvale-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME inkvale.png)
endforeach()
install(FILES packaging/${INKVALE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME inkvale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR Brenwick)
set(CPACK_PACKAGE_CONTACT "Inkvale maintainers <inkvale@brenwick.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack indents the lines after the first and writes an empty line as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "fill in and sign scanned paper forms at a counter
Inkvale opens scanned TIFF and PDF forms, places fields on their pages as a
reusable map, takes the answers in generated question forms and has every
signature field signed on a signature pad (pen, touch or mouse). The signed
document is written as PDF or TIFF with an audit record, and may be sealed
with a certificate.

inkvale-tool does the same from scripts: packages, conversions, preparing
and signing without a window, and checking a signed output.")
# The libraries the programs link, from the binaries themselves.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What no binary links but the programs load or draw with at run time:
#  qt6-qpa-plugins      the platform plugins (xcb, wayland) without which the
#                       window cannot open on a desktop;
#  fonts-dejavu-core    DejaVu Sans: the window's text, the sample form and the
#                       stand-in for Tahoma in form fields;
#  fonts-liberation2    the stand-ins for Arial, Times New Roman and Courier
#                       New, the fonts maps name for their fields.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core, fonts-liberation2")
# Wanted but not needed:
#  fonts-wine           Tahoma itself, so fields look as they were laid out;
#  qt6-image-formats-plugins  opening templates as WebP, TGA or ICNS images.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-image-formats-plugins")
include(CPack)
