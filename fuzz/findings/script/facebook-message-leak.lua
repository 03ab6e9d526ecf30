-- A message a script makes and never destroys outlives the application.
CreateFaceBookMessage()
