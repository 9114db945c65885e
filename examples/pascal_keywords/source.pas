program Demo;
var i: integer;
begin
  { begin and end inside a comment stay as they are }
  for i := 1 to 3 do
    if i = 2 then writeln('begin ''quoted'' end') // end of line: then
    else writeln(i);
End.
