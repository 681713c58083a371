# Where `cmake --install` puts the programs, their man pages and their shell completions: the
# places Debian keeps them (mount(8) looks for mount.fuse.kiv in sbin).
include(GNUInstallDirs)

install(TARGETS tar2kiv zip2kiv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS mount_fuse_kiv RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})

install(FILES ${CMAKE_BINARY_DIR}/man/tar2kiv.1 ${CMAKE_BINARY_DIR}/man/zip2kiv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/man/mount.fuse.kiv.8 DESTINATION ${CMAKE_INSTALL_MANDIR}/man8)

set(KIV_COMPLETION_DIR ${CMAKE_BINARY_DIR}/completions)
set(KIV_COMPLETIONS)
foreach(program tar2kiv zip2kiv)
  add_custom_command(
    OUTPUT ${KIV_COMPLETION_DIR}/${program} ${KIV_COMPLETION_DIR}/_${program} ${KIV_COMPLETION_DIR}/${program}.fish
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIV_COMPLETION_DIR}
    COMMAND ${program} --generate-complete bash > ${KIV_COMPLETION_DIR}/${program}
    COMMAND ${program} --generate-complete zsh > ${KIV_COMPLETION_DIR}/_${program}
    COMMAND ${program} --generate-complete fish > ${KIV_COMPLETION_DIR}/${program}.fish
    DEPENDS ${program}
    COMMENT "Shell completions of ${program}")
  list(APPEND KIV_COMPLETIONS ${KIV_COMPLETION_DIR}/${program} ${KIV_COMPLETION_DIR}/_${program}
       ${KIV_COMPLETION_DIR}/${program}.fish)
  install(FILES ${KIV_COMPLETION_DIR}/${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${KIV_COMPLETION_DIR}/_${program} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  install(FILES ${KIV_COMPLETION_DIR}/${program}.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
endforeach()
add_custom_target(completions ALL DEPENDS ${KIV_COMPLETIONS})
