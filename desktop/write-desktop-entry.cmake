# Install-time half of the desktop entry: fills the template in with the prefix being
# installed to and installs the result. The licht_* variables come from the install(CODE)
# just before; relative folders are taken below CMAKE_INSTALL_PREFIX, which here is the
# install-time one.
function(licht_install_path out dir)
    if(IS_ABSOLUTE "${dir}")
        set(${out} "${dir}" PARENT_SCOPE)
    else()
        set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

set(LICHT_APP_ID "${licht_app_id}")
licht_install_path(LICHT_BINDIR "${licht_bindir}")
licht_install_path(LICHT_PKGDATADIR "${licht_pkgdatadir}")
licht_install_path(applications "${licht_applicationsdir}")

# One working copy per destination, so that an install as root into one prefix leaves
# nothing in the build folder that keeps a user from installing into another.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${licht_entry_work_dir}/${destination}/${licht_entry_name}")
configure_file("${licht_entry_template}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${applications}" TYPE FILE FILES "${entry}")
