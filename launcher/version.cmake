# The version every release file names: the exe's version block, --version of the
# launcher and of the board, the packages (tools/dist.sh asks the built launcher).
set(SOLVANE_RELEASE 1.2)
