# Friday's commands. kav copies this file over today.bat and the daily routine
# runs today.bat with sh: put your own commands here.
echo "Today is Friday."
